// The command lists from which the permission catalogue is built.
#pragma once

#include <string_view>
#include <vector>

namespace veltrane::catalogue_data {

// One of the shell's own areas: its commands in identifier order of their permissions, and
// the commands whose allow permissions form its default set, in the set's own order.
struct CoreArea {
  std::string_view key;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_commands;
};

// The nine areas, in key order.
const std::vector<CoreArea>& core_areas();

// The default set of "core": the areas' default sets in this order.
const std::vector<std::string_view>& core_default_members();

// The file-system service's commands, in order.
const std::vector<std::string_view>& fs_commands();

// The 24 single-variable base names of the file-system scope permissions (besides "app").
const std::vector<std::string_view>& fs_single_bases();

// The path variables that the base name "app" stands for, in order.
const std::vector<std::string_view>& fs_app_variables();

}  // namespace veltrane::catalogue_data
