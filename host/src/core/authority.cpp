/*
 * Gates page commands. check() accepts only names of the form "plugin:<component>|<command>". It
 * needs an admitting entry in the table's allowed list and none in its denied list. Only then does
 * it split the name and attach the component's global scope. Both lists are keyed by the full
 * command name, so the split never affects the lookups.
 */
#include "authority.h"

namespace veltrane {
namespace {

bool entry_admits(const CommandEntry& entry, std::string_view window_label,
                  std::string_view webview_label, OriginKind origin) {
  // A message carries no URL, so an entry for remote pages can never be checked: it admits
  // nothing rather than everything.
  if (!entry.context.local || origin != OriginKind::kLocal) return false;
  for (const GlobPattern& pattern : entry.window_patterns) {
    if (pattern.matches(window_label)) return true;
  }
  for (const GlobPattern& pattern : entry.webview_patterns) {
    if (pattern.matches(webview_label)) return true;
  }
  return false;
}

// An unlisted name admits nothing; otherwise the first admitting entry decides.
bool any_admits(const std::map<std::string, std::vector<CommandEntry>>& commands,
                const std::string& name, std::string_view window_label,
                std::string_view webview_label, OriginKind origin) {
  const auto found = commands.find(name);
  if (found == commands.end()) return false;
  for (const CommandEntry& entry : found->second) {
    if (entry_admits(entry, window_label, webview_label, origin)) return true;
  }
  return false;
}

}  // namespace

CommandAuthority::CommandAuthority(PermissionCatalogue catalogue, PermissionTable table)
    : catalogue_(std::move(catalogue)), table_(std::move(table)) {}

std::expected<ResolvedCommand, std::string> CommandAuthority::check(std::string_view command,
                                                                    std::string_view window_label,
                                                                    std::string_view webview_label,
                                                                    OriginKind origin) const {
  const std::string name(command);
  const auto refuse = [&name] {
    return std::unexpected("Command " + name + " not allowed by ACL");
  };
  constexpr std::string_view kPrefix = "plugin:";
  const std::size_t bar = command.find('|');
  // The prefix holds no "|", so a found bar always lies past it; names failing either test are
  // refused before any table lookup.
  if (!command.starts_with(kPrefix) || bar == std::string_view::npos) return refuse();
  if (!any_admits(table_.allowed_commands, name, window_label, webview_label, origin)) {
    return refuse();
  }
  // A matching denied entry overrides the allow even when both match.
  if (any_admits(table_.denied_commands, name, window_label, webview_label, origin)) {
    return refuse();
  }
  ResolvedCommand resolved;
  // For "plugin:fs|write_text_file" the bar is at index 9, giving component substr(7, 2) = "fs"
  // and command everything after that first bar.
  resolved.component = name.substr(kPrefix.size(), bar - kPrefix.size());
  resolved.command = name.substr(bar + 1);
  resolved.global_scope = global_scope(resolved.component);
  return resolved;
}

const ScopeLists* CommandAuthority::global_scope(std::string_view component_key) const {
  auto found = table_.global_scopes.find(std::string(component_key));
  if (found == table_.global_scopes.end()) {
    // A bare key falls back to its "core:" form, so "window" finds "core:window"; an entry under
    // the bare key wins when both exist.
    found = table_.global_scopes.find("core:" + std::string(component_key));
  }
  return found == table_.global_scopes.end() ? nullptr : &found->second;
}

}  // namespace veltrane
