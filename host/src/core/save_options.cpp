/*
 * Decodes the page's save-dialog arguments into SaveDialogOptions, reporting the first bad member
 * by its dotted path. It also plans where the dialog opens. The single-argument plan splits the
 * default path into a start folder and a file name, consulting the file system only for paths that
 * contain a '/'. The second plan starts from the first plan and fills in a missing folder from the
 * user's usual folders.
 */
#include "save_options.h"

#include <filesystem>

#include "arguments.h"

namespace veltrane {
namespace {

constexpr std::string_view kSaveCommand = "plugin:dialog|save";

// Wraps a reason with the command name and the offending argument path, via
// invalid_argument_error.
std::unexpected<std::string> bad(std::string_view what, std::string_view reason) {
  return std::unexpected(invalid_argument_error(kSaveCommand, what, reason));
}

// Gives for example "expected a text, found number", using the JSON library's type name.
std::string found(std::string_view expected, const nlohmann::json& value) {
  return "expected " + std::string(expected) + ", found " + value.type_name();
}

std::expected<FileFilter, std::string> decode_filter(const nlohmann::json& value,
                                                     const std::string& where) {
  if (!value.is_object()) return bad(where, found("a record", value));
  FileFilter filter;
  const auto name = value.find("name");
  if (name == value.end() || !name->is_string()) {
    // A missing member and a member of the wrong type give different reasons at the same path,
    // such as "options.filters[1].name".
    return bad(where + ".name",
               name == value.end() ? "missing required text" : found("a text", *name));
  }
  filter.name = name->get<std::string>();
  const auto extensions = value.find("extensions");
  if (extensions == value.end() || !extensions->is_array()) {
    return bad(where + ".extensions",
               extensions == value.end() ? "missing required list" : found("a list", *extensions));
  }
  for (std::size_t i = 0; i < extensions->size(); ++i) {
    const nlohmann::json& extension = (*extensions)[i];
    if (!extension.is_string()) {
      // The index in the path points at the first non-text extension; decoding stops there.
      return bad(where + ".extensions[" + std::to_string(i) + "]", found("a text", extension));
    }
    filter.extensions.push_back(extension.get<std::string>());
  }
  return filter;
}

bool is_folder(const std::string& path,
               const std::function<bool(const std::string&)>& is_directory) {
  // An injected check wins; otherwise the error_code overload makes an unreadable or missing path
  // answer false rather than throw.
  if (is_directory) return is_directory(path);
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

std::expected<SaveDialogOptions, std::string> decode_save_options(const nlohmann::json& args) {
  SaveDialogOptions options;
  // Only a non-object top level fails here; a missing or null "options" gives empty options.
  if (!args.is_object()) return bad("options", "the arguments are not a record");
  const auto record = args.find("options");
  if (record == args.end() || record->is_null()) return options;
  if (!record->is_object()) return bad("options", found("a record", *record));

  // A null defaultPath is treated like an absent one.
  if (const auto path = record->find("defaultPath"); path != record->end() && !path->is_null()) {
    if (!path->is_string()) return bad("options.defaultPath", found("a text", *path));
    options.default_path = path->get<std::string>();
  }
  if (const auto filters = record->find("filters");
      filters != record->end() && !filters->is_null()) {
    if (!filters->is_array()) return bad("options.filters", found("a list", *filters));
    for (std::size_t i = 0; i < filters->size(); ++i) {
      auto filter = decode_filter((*filters)[i], "options.filters[" + std::to_string(i) + "]");
      // The first bad filter ends decoding; filters already decoded are discarded with the
      // options.
      if (!filter) return std::unexpected(filter.error());
      options.filters.push_back(std::move(*filter));
    }
  }
  return options;
}

SaveDialogPlan plan_save_dialog_start(const std::optional<std::string>& default_path,
                                      const std::function<bool(const std::string&)>& is_directory) {
  // An empty default path plans like no path at all: the dialog's own folder and an empty name.
  if (!default_path || default_path->empty()) return {};
  const std::string& text = *default_path;
  // A bare name (what the page passes) never consults the file system.
  if (text.find('/') == std::string::npos) return {std::nullopt, text};
  // A path naming an existing folder opens there with an empty name box.
  if (is_folder(text, is_directory)) return {text, ""};
  const std::filesystem::path path(text);
  // For example "/home/me/notes.txt" gives the folder "/home/me" and the name "notes.txt".
  std::string parent = path.parent_path().string();
  if (parent.empty()) parent.push_back('/');  // not = "/": a false -Wrestrict of GCC 12 at -O3
  return {parent, path.filename().string()};
}

SaveDialogPlan plan_save_dialog_start(const std::optional<std::string>& default_path,
                                      const StartFolders& folders,
                                      const std::function<bool(const std::string&)>& is_directory) {
  SaveDialogPlan plan = plan_save_dialog_start(default_path, is_directory);
  // A folder taken from the default path always wins over the fallbacks.
  if (plan.folder) return plan;
  for (const auto* candidate : {&folders.last_saved, &folders.documents, &folders.home}) {
    // Candidates are tried in order: last saved, documents, home. Empty ones and ones that are not
    // folders are skipped; if none qualifies, the folder stays unset and the file name is kept.
    if (*candidate && !(*candidate)->empty() && is_folder(**candidate, is_directory)) {
      plan.folder = **candidate;
      break;
    }
  }
  return plan;
}

}  // namespace veltrane
