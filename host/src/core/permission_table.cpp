/*
 * Builds the permission table for one window pattern from grants resolved in the catalogue. Each
 * allowed or denied (component, command) pair becomes a "plugin:" command name carrying a single
 * entry tied to that pattern. The scope lists are moved into global scopes keyed by component.
 */
#include "permission_table.h"

namespace veltrane {

const std::vector<std::string>& main_window_grants() {
  static const std::vector<std::string> grants = {"core:default", "dialog:default", "fs:default",
                                                  "opener:default", "fs:allow-write-text-file"};
  return grants;
}

std::string plugin_command_name(std::string_view component_key, std::string_view command) {
  std::string_view component = component_key;
  // For example ("core:event", "listen") gives "plugin:event|listen", and ("fs",
  // "write_text_file") gives "plugin:fs|write_text_file".
  if (component.starts_with("core:")) component.remove_prefix(5);
  return "plugin:" + std::string(component) + "|" + std::string(command);
}

std::expected<PermissionTable, std::string> build_permission_table(
    const PermissionCatalogue& catalogue, const std::vector<std::string>& grants,
    std::string_view window_pattern) {
  // The pattern is compiled before resolution, so a bad pattern is reported even when the grants
  // would also fail.
  auto pattern = GlobPattern::compile(window_pattern);
  if (!pattern) return std::unexpected(pattern.error());
  auto resolution = catalogue.resolve_all(grants);
  if (!resolution) return std::unexpected(resolution.error());

  // Every command receives this same entry: a local context, the one window pattern, no webview
  // patterns and no scope number.
  const CommandEntry entry{ExecutionContext{}, {*pattern}, {}, std::nullopt};
  PermissionTable table;
  for (const auto& [component, command] : resolution->allowed) {
    // try_emplace keeps the first entry when two pairs yield the same name; later duplicates are
    // dropped.
    table.allowed_commands.try_emplace(plugin_command_name(component, command),
                                       std::vector<CommandEntry>{entry});
  }
  for (const auto& [component, command] : resolution->denied) {
    table.denied_commands.try_emplace(plugin_command_name(component, command),
                                      std::vector<CommandEntry>{entry});
  }
  // A component whose granted permissions carry scope lists gets a global scope, even when
  // the lists are empty: its service then checks against them and admits nothing by them.
  for (auto& [component, entries] : resolution->allowed_scope) {
    // Moving is possible because `resolution` is local; operator[] creates the component's
    // ScopeLists on first use.
    table.global_scopes[component].allowed = std::move(entries);
  }
  for (auto& [component, entries] : resolution->denied_scope) {
    table.global_scopes[component].denied = std::move(entries);
  }
  return table;
}

}  // namespace veltrane
