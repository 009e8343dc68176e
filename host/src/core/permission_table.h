// The permission table: which commands the page may call, from where, within which scopes.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "glob.h"

namespace veltrane {

// Where a call must come from: a page served from the embedded file set, or a remote URL.
struct ExecutionContext {
  bool local = true;
  std::optional<GlobPattern> remote_url;  // only when !local
};

struct CommandEntry {
  ExecutionContext context;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<std::uint64_t> scope_number;
};

struct ScopeLists {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
};

struct PermissionTable {
  std::map<std::string, std::vector<CommandEntry>> allowed_commands;  // byte order of names
  std::map<std::string, std::vector<CommandEntry>> denied_commands;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> global_scopes;  // by component key
  bool application_permissions = false;
};

// The grants of the main window, in order.
const std::vector<std::string>& main_window_grants();

// Resolves `grants` in `catalogue` into the table for the windows matching `window_pattern`.
// Fails with the reason when a grant does not resolve or the pattern does not compile.
std::expected<PermissionTable, std::string> build_permission_table(
    const PermissionCatalogue& catalogue, const std::vector<std::string>& grants,
    std::string_view window_pattern);

// "plugin:" + component key less a leading "core:" + "|" + command.
std::string plugin_command_name(std::string_view component_key, std::string_view command);

}  // namespace veltrane
