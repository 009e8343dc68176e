// The permission catalogue: its components, their permissions and sets, and grant resolution.
#include "catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Json = nlohmann::json;

// Built once and shared by every test below; the tests only read from it.
const PermissionCatalogue& catalogue() {
  static const PermissionCatalogue built = build_permission_catalogue();
  return built;
}

// Returns the keys in the map's own iteration order, so that order can be asserted.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// The commands a component's permissions name, allowed or denied, without the scope names.
std::set<std::string> commands_of(const Component& component) {
  std::set<std::string> commands;
  for (const auto& [id, permission] : component.permissions) {
    for (const auto& command : permission.allowed_commands) {
      // Scope names are dropped only from the allowed lists; denied lists are taken whole. For
      // example, fs's "create-app-specific-dirs" allows "mkdir" and "scope-app-index", and only
      // "mkdir" is counted.
      if (!command.starts_with("scope-")) commands.insert(command);
    }
    for (const auto& command : permission.denied_commands) commands.insert(command);
  }
  return commands;
}

// The keys are in byte order: "core" comes before "core:app" because it is a prefix of it, and
// every "core:" key comes before "dialog".
TEST(PermissionCatalogue, HoldsThirteenComponentsInKeyOrder) {
  EXPECT_THAT(keys_of(catalogue().components()),
              ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                          "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                          "fs", "opener"));
}

// Each row gives the distinct command count, then permissions, sets and default-set members. Every
// core area has twice as many permissions as commands, one allow and one deny each. Dialog, fs and
// opener break that ratio. Only fs has named sets. The default members can be far fewer than the
// commands: for example, core:webview has 18 commands but 4 defaults.
TEST(PermissionCatalogue, EachComponentHasItsCounts) {
  struct Row {
    std::string key;
    std::size_t commands, permissions, sets, default_members;
  };
  const Row rows[] = {
      {"core", 0, 0, 0, 9},           {"core:app", 15, 30, 0, 8},
      {"core:event", 4, 8, 0, 4},     {"core:image", 5, 10, 0, 5},
      {"core:menu", 22, 44, 0, 22},   {"core:path", 8, 16, 0, 8},
      {"core:resources", 1, 2, 0, 1}, {"core:tray", 12, 24, 0, 12},
      {"core:webview", 18, 36, 0, 4}, {"core:window", 78, 156, 0, 28},
      {"dialog", 3, 10, 0, 3},        {"fs", 27, 140, 151, 3},
      {"opener", 3, 7, 0, 3},
  };
  // Summing the rows checks that they add up to the whole catalogue. The permission totals are 30
  // + 8 + 10 + 44 + 16 + 2 + 24 + 36 + 156 + 10 + 140 + 7 = 483, and all 151 sets belong to fs.
  std::size_t permissions = 0, sets = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const Component* component = catalogue().component(row.key);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(commands_of(*component).size(), row.commands);
    EXPECT_EQ(component->permissions.size(), row.permissions);
    EXPECT_EQ(component->sets.size(), row.sets);
    // Every component has a default set named "default", including "core", which has no
    // permissions of its own.
    ASSERT_TRUE(component->default_set.has_value());
    EXPECT_EQ(component->default_set->identifier, "default");
    EXPECT_EQ(component->default_set->members.size(), row.default_members);
    permissions += component->permissions.size();
    sets += component->sets.size();
  }
  EXPECT_EQ(permissions, 483u);
  EXPECT_EQ(sets, 151u);
}

// Every key equals its record's identifier, and no permission identifier contains ':'. No
// identifier is both a permission and a set within one component. No component has an attached
// value, and no permission has a denied scope.
TEST(PermissionCatalogue, EveryRecordIsKeyedByItsIdentifierWithEmptyTexts) {
  for (const auto& [key, component] : catalogue().components()) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(component.attached_value.has_value());
    EXPECT_EQ(component.default_set->text, "");
    for (const auto& [id, permission] : component.permissions) {
      EXPECT_EQ(permission.identifier, id);
      EXPECT_EQ(id.find(':'), std::string::npos);
      EXPECT_FALSE(component.sets.contains(id)) << id << " is both a permission and a set";
      EXPECT_FALSE(permission.denied_scope.has_value());
    }
    for (const auto& [id, set] : component.sets) {
      EXPECT_EQ(set.identifier, id);
      EXPECT_EQ(set.text, "");
    }
  }
}

// The core component gathers the nine area defaults by their qualified "core:<area>:default"
// names. These come in the listed order, which is not key order.
TEST(PermissionCatalogue, CoreGathersTheNineAreaDefaults) {
  const Component& core = *catalogue().component("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.sets.empty());
  EXPECT_THAT(core.default_set->members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
}

// For each core area, every command has its own allow and deny permission, each naming only that
// command, and the allow carries no scope. The area counts are 15 + 4 + 5 + 22 + 8 + 1 + 12 + 18 +
// 78 = 163 commands, which gives 326 permissions. Every default member is an existing allow
// permission.
TEST(PermissionCatalogue, CoreAreasHoldOneAllowAndOneDenyPerCommand) {
  std::size_t permissions = 0, commands = 0;
  for (const auto& [key, component] : catalogue().components()) {
    if (!key.starts_with("core:")) continue;
    SCOPED_TRACE(key);
    for (const std::string& command : commands_of(component)) {
      ++commands;
      const Permission* allow = catalogue().permission(key, allow_permission_id(command));
      const Permission* deny = catalogue().permission(key, deny_permission_id(command));
      ASSERT_NE(allow, nullptr) << command;
      ASSERT_NE(deny, nullptr) << command;
      EXPECT_THAT(allow->allowed_commands, ElementsAre(command));
      EXPECT_TRUE(allow->denied_commands.empty());
      EXPECT_THAT(deny->denied_commands, ElementsAre(command));
      EXPECT_TRUE(deny->allowed_commands.empty());
      EXPECT_FALSE(allow->allowed_scope.has_value());
    }
    permissions += component.permissions.size();
    for (const std::string& member : component.default_set->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << member;
      EXPECT_NE(catalogue().permission(key, member), nullptr) << member;
    }
  }
  EXPECT_EQ(commands, 163u);
  EXPECT_EQ(permissions, 326u);
}

// The identifier is "allow-" or "deny-" followed by the command name with underscores turned into
// hyphens. The pointer comparison shows that the two "allow-close" permissions are separate
// records, one per area.
TEST(PermissionCatalogue, PermissionIdentifiersFollowFromTheCommandName) {
  EXPECT_EQ(allow_permission_id("set_as_help_menu_for_nsapp"), "allow-set-as-help-menu-for-nsapp");
  EXPECT_EQ(deny_permission_id("set_as_help_menu_for_nsapp"), "deny-set-as-help-menu-for-nsapp");
  EXPECT_NE(catalogue().permission("core:menu", "allow-set-as-help-menu-for-nsapp"), nullptr);
  // The same command name in two areas has a pair of its own in each.
  for (const char* key : {"core:resources", "core:window"}) {
    const Permission* close = catalogue().permission(key, "allow-close");
    ASSERT_NE(close, nullptr) << key;
    EXPECT_THAT(close->allowed_commands, ElementsAre("close"));
  }
  EXPECT_NE(catalogue().permission("core:resources", "allow-close"),
            catalogue().permission("core:window", "allow-close"));
}

// Default sets keep their declared order rather than being sorted; for example, "allow-version"
// comes before "allow-name".
TEST(PermissionCatalogue, AreaDefaultSetsKeepTheirOwnOrder) {
  EXPECT_THAT(catalogue().component("core:app")->default_set->members,
              ElementsAre("allow-version", "allow-name", allow_permission_id(kShellVersionCommand),
                          "allow-identifier", "allow-bundle-type", "allow-register-listener",
                          "allow-remove-listener", "allow-supports-multiple-windows"));
  EXPECT_THAT(catalogue().component("core:webview")->default_set->members,
              ElementsAre("allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                          "allow-internal-toggle-devtools"));
  const auto& window = catalogue().component("core:window")->default_set->members;
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

// Ask, confirm and message all govern the single "message" command. That is why dialog has 3
// commands but 10 permissions. The default order is message, save, open.
TEST(PermissionCatalogue, DialogAskAndConfirmGovernTheMessageCommand) {
  struct Row {
    std::string id;
    std::vector<std::string> allowed, denied;
  };
  const Row rows[] = {{"allow-ask", {"message"}, {}},     {"deny-ask", {}, {"message"}},
                      {"allow-confirm", {"message"}, {}}, {"deny-confirm", {}, {"message"}},
                      {"allow-message", {"message"}, {}}, {"allow-open", {"open"}, {}},
                      {"allow-save", {"save"}, {}},       {"deny-save", {}, {"save"}}};
  for (const Row& row : rows) {
    const Permission* permission = catalogue().permission("dialog", row.id);
    ASSERT_NE(permission, nullptr) << row.id;
    EXPECT_EQ(permission->allowed_commands, row.allowed) << row.id;
    EXPECT_EQ(permission->denied_commands, row.denied) << row.id;
  }
  EXPECT_THAT(commands_of(*catalogue().component("dialog")),
              ElementsAre("message", "open", "save"));
  EXPECT_THAT(catalogue().component("dialog")->default_set->members,
              ElementsAre("allow-message", "allow-save", "allow-open"));
}

// This permission names no commands and only adds scope: the same four URL patterns that end up in
// the main window's opener global scope.
TEST(PermissionCatalogue, OpenerDefaultUrlsCarryTheFourPatterns) {
  const Permission* urls = catalogue().permission("opener", "allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->allowed_commands.empty());
  ASSERT_TRUE(urls->allowed_scope.has_value());
  EXPECT_THAT(*urls->allowed_scope,
              ElementsAre(Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                          Json{{"url", "http://*"}}, Json{{"url", "https://*"}}));
  EXPECT_THAT(catalogue().component("opener")->default_set->members,
              ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
}

// Allow and deny are not always symmetric. "allow-write-file" grants write_file, open and write,
// but "deny-write-file" denies only write_file. Likewise, the read-text-file-lines pair allows two
// commands but denies only one. "scope" and "deny-webview-data-linux" name no commands at all.
TEST(PermissionCatalogue, FileSystemSpecialPermissions) {
  struct Row {
    std::string id;
    std::vector<std::string> allowed, denied;
  };
  const Row rows[] = {
      {"allow-write-file", {"write_file", "open", "write"}, {}},
      {"deny-write-file", {}, {"write_file"}},
      {"allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}, {}},
      {"deny-read-text-file-lines", {}, {"read_text_file_lines"}},
      {"allow-write-text-file", {"write_text_file"}, {}},
      {"allow-start-accessing-security-scoped-resource",
       {"start_accessing_security_scoped_resource"},
       {}},
      {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}, {}},
      {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}, {}},
      {"write-files",
       {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"},
       {}},
      {"create-app-specific-dirs", {"mkdir", "scope-app-index"}, {}},
      {"read-app-specific-dirs-recursive",
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "exists", "scope-app-recursive"},
       {}},
      {"scope", {}, {}},
      {"deny-webview-data-linux", {}, {}},
  };
  for (const Row& row : rows) {
    const Permission* permission = catalogue().permission("fs", row.id);
    ASSERT_NE(permission, nullptr) << row.id;
    EXPECT_EQ(permission->allowed_commands, row.allowed) << row.id;
    EXPECT_EQ(permission->denied_commands, row.denied) << row.id;
  }
  EXPECT_EQ(catalogue().permission("fs", "read-all")->allowed_commands.size(), 14u);
}

TEST(PermissionCatalogue, FileSystemScopePermissionsAndSets) {
  // Collects the "path" field of each allowed scope entry of an fs permission.
  const auto paths = [](std::string_view id) {
    std::vector<std::string> out;
    for (const Json& entry : *catalogue().permission("fs", id)->allowed_scope) {
      out.push_back(entry.at("path").get<std::string>());
    }
    return out;
  };
  EXPECT_THAT(paths("scope-appconfig-recursive"), ElementsAre("$APPCONFIG", "$APPCONFIG/**"));
  EXPECT_THAT(paths("scope-app-index"),
              ElementsAre("$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"));
  EXPECT_THAT(paths("scope-video"), ElementsAre("$VIDEO", "$VIDEO/*"));
  EXPECT_THAT(paths("scope-app").size(), 10u);

  // All 75 fs permissions whose names start with "scope-" carry paths only and no commands, with
  // 145 path entries between them.
  std::size_t scope_permissions = 0, entries = 0;
  for (const auto& [id, permission] : catalogue().component("fs")->permissions) {
    if (!id.starts_with("scope-")) continue;
    ++scope_permissions;
    EXPECT_TRUE(permission.allowed_commands.empty()) << id;
    entries += permission.allowed_scope->size();
  }
  EXPECT_EQ(scope_permissions, 75u);
  EXPECT_EQ(entries, 145u);

  // A typical set pairs a command permission with a scope permission. For example,
  // "allow-app-read" combines "read-all" with "scope-app".
  const auto members = [](std::string_view id) { return catalogue().set("fs", id)->members; };
  EXPECT_THAT(members("allow-app-read"), ElementsAre("read-all", "scope-app"));
  EXPECT_THAT(members("allow-home-meta"), ElementsAre("read-meta", "scope-home-index"));
  EXPECT_THAT(members("allow-temp-write-recursive"),
              ElementsAre("write-all", "scope-temp-recursive"));
  EXPECT_THAT(members("deny-default"),
              ElementsAre("deny-webview-data-linux", "deny-webview-data-windows"));
  EXPECT_THAT(
      catalogue().component("fs")->default_set->members,
      ElementsAre("create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"));
  // Every set member names something of the component itself.
  for (const auto& [id, set] : catalogue().component("fs")->sets) {
    for (const std::string& member : set.members) {
      // A member may be another set as well as a permission, so resolving a set can recurse
      // through sets.
      EXPECT_TRUE(catalogue().permission("fs", member) || catalogue().set("fs", member))
          << id << " -> " << member;
    }
  }
}

// Counts the resolved allowed pairs for each component.
std::map<std::string, std::size_t> count_by_component(const GrantResolution& resolution) {
  std::map<std::string, std::size_t> counts;
  for (const auto& [component, command] : resolution.allowed) ++counts[component];
  return counts;
}

// Resolving core:default flattens the nine area defaults. The result is 8 + 4 + 5 + 22 + 8 + 1 +
// 12 + 4 + 28 = 92 commands, matching the default-member column above.
TEST(GrantResolution, CoreDefaultYieldsNinetyTwoCommands) {
  const auto resolution = catalogue().resolve("core:default");
  ASSERT_TRUE(resolution.has_value()) << resolution.error();
  EXPECT_EQ(resolution->allowed.size(), 92u);
  EXPECT_TRUE(resolution->denied.empty());
  EXPECT_TRUE(resolution->allowed_scope.empty());
  EXPECT_EQ(count_by_component(*resolution),
            (std::map<std::string, std::size_t>{{"core:app", 8},
                                                {"core:event", 4},
                                                {"core:image", 5},
                                                {"core:menu", 22},
                                                {"core:path", 8},
                                                {"core:resources", 1},
                                                {"core:tray", 12},
                                                {"core:webview", 4},
                                                {"core:window", 28}}));
}

// The members are flattened in order: create-app-specific-dirs, then
// read-app-specific-dirs-recursive. Scope names are kept as command names, and "exists" and
// "read_dir" appear only once. The "deny-default" member adds no denial. An "fs" scope key is
// present, but it holds no paths.
TEST(GrantResolution, FileSystemDefaultBringsNoPathAndNoDenial) {
  const auto resolution = catalogue().resolve("fs:default");
  ASSERT_TRUE(resolution.has_value()) << resolution.error();
  std::vector<std::string> commands;
  for (const auto& [component, command] : resolution->allowed) commands.push_back(command);
  EXPECT_THAT(commands, ElementsAre("mkdir", "scope-app-index", "read_dir", "read_file",
                                    "read_text_file", "read_text_file_lines",
                                    "read_text_file_lines_next", "exists", "scope-app-recursive"));
  EXPECT_TRUE(resolution->denied.empty());
  ASSERT_TRUE(resolution->allowed_scope.contains("fs"));
  EXPECT_TRUE(resolution->allowed_scope.at("fs").empty());
}

// A qualified single permission keeps its command order. A qualified set yields both commands and
// path scope. A grant fails when the permission is unknown, the component is unknown, or the name
// is unqualified, as with "default".
TEST(GrantResolution, QualifiedAndPlainGrantsAndTheirFailures) {
  const auto single = catalogue().resolve("fs:allow-write-file");
  ASSERT_TRUE(single.has_value());
  EXPECT_THAT(single->allowed, ElementsAre(CommandPair{"fs", "write_file"},
                                           CommandPair{"fs", "open"}, CommandPair{"fs", "write"}));
  const auto set = catalogue().resolve("fs:allow-home-read");
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->allowed.size(), 14u);
  EXPECT_EQ(set->allowed_scope.at("fs"),
            (std::vector<Json>{Json{{"path", "$HOME"}}, Json{{"path", "$HOME/*"}}}));

  EXPECT_FALSE(catalogue().resolve("fs:allow-nothing-such").has_value());
  EXPECT_FALSE(catalogue().resolve("nowhere:default").has_value());
  EXPECT_FALSE(catalogue().resolve("default").has_value());
}

// The sets form the loop default → a → b → default under the hand-built component "x". Resolution
// must stop with an error mentioning a cycle instead of recursing forever.
TEST(GrantResolution, ACycleOfSetsIsRefused) {
  Component looping;
  looping.default_set = PermissionSet{"default", "", {"a"}};
  looping.sets.emplace("a", PermissionSet{"a", "", {"b"}});
  looping.sets.emplace("b", PermissionSet{"b", "", {"default"}});
  const PermissionCatalogue cyclic({{"x", looping}});
  const auto resolution = cyclic.resolve("x:default");
  ASSERT_FALSE(resolution.has_value());
  EXPECT_THAT(resolution.error(), ::testing::HasSubstr("cycle"));
}

}  // namespace
}  // namespace veltrane
