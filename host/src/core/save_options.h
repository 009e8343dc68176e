// The save dialog's options as the page sends them, and where the dialog starts.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform.h"

namespace veltrane {

// Decodes the member "options" of the save command's arguments: {defaultPath?, filters?}.
// A missing or null "options" gives the empty options.
std::expected<SaveDialogOptions, std::string> decode_save_options(const nlohmann::json& args);

// How the dialog starts: in `folder` (nothing: the dialog's own default) with `file_name`
// in its name box.
struct SaveDialogPlan {
  std::optional<std::string> folder;
  std::string file_name;
};

// A bare name fills the name box; a path with a folder part starts in that folder with its
// last part as the name; a path naming an existing folder starts there with an empty name.
// `is_directory` answers whether a path names an existing folder (default: the file system).
SaveDialogPlan plan_save_dialog_start(
    const std::optional<std::string>& default_path,
    const std::function<bool(const std::string&)>& is_directory = {});

// The folders in which the dialog may start when the default path names none (a bare name,
// or no name at all), best first.
struct StartFolders {
  std::optional<std::string> last_saved;  // the folder of the last path chosen in this run
  std::optional<std::string> documents;   // the user's documents folder, when one is set
  std::optional<std::string> home;
};

// The plan above; where it leaves the folder to the dialog, the first of `folders` that names
// an existing folder, so the dialog never starts in the process's working folder.
SaveDialogPlan plan_save_dialog_start(
    const std::optional<std::string>& default_path, const StartFolders& folders,
    const std::function<bool(const std::string&)>& is_directory = {});

}  // namespace veltrane
