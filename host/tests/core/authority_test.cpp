// The permission table of the main window and the command authority's decisions.
#include "authority.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue_data.h"

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using Json = nlohmann::json;

// Built once on first use and shared by every test below. The catalogue is handed to
// build_permission_table before it is moved into the authority, so the two moves must stay after
// that call. If the table fails to build, the runtime_error carries the table's own error text,
// and the first test to call this fails with that text rather than reading an empty table.
const CommandAuthority& authority() {
  static const CommandAuthority built = [] {
    PermissionCatalogue catalogue = build_permission_catalogue();
    auto table = build_permission_table(catalogue, main_window_grants(), "main");
    if (!table) throw std::runtime_error(table.error());
    return CommandAuthority(std::move(catalogue), std::move(*table));
  }();
  return built;
}

// Builds the full command names the authority checks, in the form "plugin:<component>|<command>".
// For example, ("fs", "exists") gives "plugin:fs|exists".
std::vector<std::string> with_prefix(std::string_view component,
                                     std::vector<std::string_view> commands) {
  std::vector<std::string> names;
  for (std::string_view command : commands) {
    names.push_back("plugin:" + std::string(component) + "|" + std::string(command));
  }
  return names;
}

// The expected names are concatenated in component order, and each list is already in byte order,
// so the whole vector must come out sorted. The table's allowed_commands must therefore be
// iterated in byte order for the final comparison to hold.
TEST(PermissionTable, AllowsExactlyTheHundredAndSevenCommandsInByteOrder) {
  std::vector<std::string> expected;
  const auto add = [&expected](std::string_view component, std::vector<std::string_view> list) {
    for (auto& name : with_prefix(component, std::move(list))) expected.push_back(name);
  };
  add("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
              "supports_multiple_windows", kShellVersionCommand, "version"});
  add("dialog", {"message", "open", "save"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("fs",
      {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
       "read_text_file_lines_next", "scope-app-index", "scope-app-recursive", "write_text_file"});
  add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("menu", {"append",
               "create_default",
               "get",
               "insert",
               "is_checked",
               "is_enabled",
               "items",
               "new",
               "popup",
               "prepend",
               "remove",
               "remove_at",
               "set_accelerator",
               "set_as_app_menu",
               "set_as_help_menu_for_nsapp",
               "set_as_window_menu",
               "set_as_windows_menu_for_nsapp",
               "set_checked",
               "set_enabled",
               "set_icon",
               "set_text",
               "text"});
  add("opener", {"open_url", "reveal_item_in_dir"});
  add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
               "resolve_directory"});
  add("resources", {"close"});
  add("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
               "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
               "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  add("webview",
      {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  add("window",
      {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
       "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
       "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
       "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
       "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
       "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
       "scale_factor",       "scene_identifier",   "theme",           "title"});
  // The counts are 8 + 3 + 4 + 10 + 5 + 22 + 2 + 8 + 1 + 12 + 4 + 28 = 107. Asserting this first
  // makes a mistyped expected list fail here, before the comparison with the table.
  ASSERT_EQ(expected.size(), 107u);
  // This also pins kShellVersionCommand to a value that sorts between "supports_multiple_windows"
  // and "version".
  ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));  // the listed order is byte order

  std::vector<std::string> actual;
  // Only the command names are compared here; the entries behind them are checked in the next
  // test.
  for (const auto& [name, entries] : authority().table().allowed_commands) actual.push_back(name);
  EXPECT_EQ(actual, expected);
}

// Every allowed command has exactly one entry. That entry is local, is bound to the single window
// pattern "main", names no webview patterns and carries no scope number. The grants for the main
// window also add no denials, no per-command scopes and no application permissions.
TEST(PermissionTable, EveryEntryIsLocalForTheMainWindowWithoutScope) {
  const PermissionTable& table = authority().table();
  for (const auto& [name, entries] : table.allowed_commands) {
    ASSERT_EQ(entries.size(), 1u) << name;
    const CommandEntry& entry = entries.front();
    EXPECT_TRUE(entry.context.local) << name;
    ASSERT_EQ(entry.window_patterns.size(), 1u) << name;
    EXPECT_EQ(entry.window_patterns.front().text(), "main") << name;
    EXPECT_TRUE(entry.webview_patterns.empty()) << name;
    EXPECT_FALSE(entry.scope_number.has_value()) << name;
  }
  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_FALSE(table.application_permissions);
}

// The keys come out in the order "fs", then "opener". The fs scope is present but holds no paths.
// The opener scope holds exactly the four URL patterns, in this order.
TEST(PermissionTable, GlobalScopesAreAnEmptyFileScopeAndTheFourUrlPatterns) {
  const auto& scopes = authority().table().global_scopes;
  std::vector<std::string> keys;
  for (const auto& [key, lists] : scopes) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("fs", "opener"));
  EXPECT_TRUE(scopes.at("fs").allowed.empty());
  EXPECT_TRUE(scopes.at("fs").denied.empty());
  EXPECT_THAT(scopes.at("opener").allowed,
              ElementsAre(Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                          Json{{"url", "http://*"}}, Json{{"url", "https://*"}}));
  EXPECT_TRUE(scopes.at("opener").denied.empty());
}

// The window label is compiled as a pattern, and an unclosed bracket makes the compilation fail.
// The failure comes back as an empty result rather than a table.
TEST(PermissionTable, AWindowPatternThatDoesNotCompileFails) {
  const auto table =
      build_permission_table(build_permission_catalogue(), main_window_grants(), "[main");
  EXPECT_FALSE(table.has_value());
}

// For each granted command, check returns the split component and command names. Its global_scope
// is compared by address with the table's own global_scopes entries, so it must point into the
// table and not at a copy. Components with no global scope give nullptr.
TEST(CommandAuthority, AllowsTheServicesThePageUsesWithTheirScope) {
  struct Row {
    std::string command, component, name;
    const ScopeLists* scope;
  };
  const Row rows[] = {
      {"plugin:dialog|save", "dialog", "save", nullptr},
      {"plugin:fs|write_text_file", "fs", "write_text_file",
       &authority().table().global_scopes.at("fs")},
      {"plugin:opener|open_url", "opener", "open_url",
       &authority().table().global_scopes.at("opener")},
      {"plugin:window|title", "window", "title", nullptr},
  };
  for (const Row& row : rows) {
    const auto resolved = authority().check(row.command, "main", "main", OriginKind::kLocal);
    ASSERT_TRUE(resolved.has_value()) << row.command << ": " << resolved.error();
    EXPECT_EQ(resolved->component, row.component);
    EXPECT_EQ(resolved->command, row.name);
    EXPECT_EQ(resolved->global_scope, row.scope) << row.command;
  }
}

// Refusal covers malformed names such as "plugin:fs", unknown components, and real commands the
// grants leave out. All of these give the same error text.
TEST(CommandAuthority, RefusesWhatTheTableDoesNotGrant) {
  std::vector<std::string> refused = {"plugin:fs|write_file",    "plugin:fs|remove",
                                      "plugin:opener|open_path", "plugin:dialog|confirm",
                                      "plugin:dialog|ask",       "plugin:fs|write",
                                      "plugin:nowhere|thing",    "plugin:fs",
                                      "plugin:app|app_hide",     "plugin:webview|print"};
  // Every "set_" command of the last core area is added under the "plugin:window|" prefix. The
  // check that follows needs more than 40 names in total, so this loop must contribute at least 31
  // beyond the ten fixed names.
  for (std::string_view command : catalogue_data::core_areas().back().commands) {
    if (command.starts_with("set_")) refused.push_back("plugin:window|" + std::string(command));
  }
  EXPECT_GT(refused.size(), 40u);
  for (const std::string& command : refused) {
    const auto resolved = authority().check(command, "main", "main", OriginKind::kLocal);
    ASSERT_FALSE(resolved.has_value()) << command;
    EXPECT_EQ(resolved.error(), "Command " + command + " not allowed by ACL");
  }
}

// Window labels are matched exactly and case-sensitively, so "Main" and "main2" are refused, and
// so are empty labels. A remote origin is refused even with the right labels, since every entry in
// the table is local.
TEST(CommandAuthority, RefusesOtherWindowsAndRemotePages) {
  struct Row {
    std::string window, webview;
    OriginKind origin;
  };
  const Row rows[] = {{"other", "main", OriginKind::kLocal},
                      {"Main", "main", OriginKind::kLocal},
                      {"main2", "main", OriginKind::kLocal},
                      {"", "", OriginKind::kLocal},
                      {"main", "main", OriginKind::kRemote}};
  for (const Row& row : rows) {
    const auto resolved =
        authority().check("plugin:dialog|save", row.window, row.webview, row.origin);
    ASSERT_FALSE(resolved.has_value()) << row.window;
    EXPECT_EQ(resolved.error(), "Command plugin:dialog|save not allowed by ACL");
  }
}

// Both the allow and the deny permission for the same command are granted. The table still builds,
// but check refuses the command. The result is tested directly as a boolean.
TEST(CommandAuthority, ADeniedEntryOverridesAnAllowedOne) {
  PermissionCatalogue catalogue = build_permission_catalogue();
  auto table = build_permission_table(
      catalogue, {"fs:allow-write-text-file", "fs:deny-write-text-file"}, "main");
  ASSERT_TRUE(table.has_value());
  const CommandAuthority guarded(std::move(catalogue), std::move(*table));
  EXPECT_FALSE(guarded.check("plugin:fs|write_text_file", "main", "main", OriginKind::kLocal));
}

}  // namespace
}  // namespace veltrane
