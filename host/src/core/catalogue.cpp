/*
 * Builds the fixed permission catalogue and resolves grants against it. The build_* functions turn
 * the command lists into components through ComponentBuilder: each command gets an allow and a
 * deny permission, and named sets bundle permissions. PermissionCatalogue itself only looks up
 * components, permissions and sets. resolve_all runs one Resolver over the grants in order,
 * expanding sets recursively into a single GrantResolution of commands and scope entries. It stops
 * at the first unknown name or cycle.
 */
#include "catalogue.h"

#include <algorithm>
#include <set>

#include "catalogue_data.h"

namespace veltrane {

namespace data = catalogue_data;

// For example "read_text_file" gives "allow-read-text-file".
std::string allow_permission_id(std::string_view command) {
  std::string id = "allow-" + std::string(command);
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

std::string deny_permission_id(std::string_view command) {
  std::string id = "deny-" + std::string(command);
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

namespace {

using Strings = std::vector<std::string>;
using Json = nlohmann::json;

Strings to_strings(const std::vector<std::string_view>& views) {
  return Strings(views.begin(), views.end());
}

PermissionSet default_set(Strings members) {
  return PermissionSet{"default", "", std::move(members)};
}

// The service components carry an allowed-scope list on every permission (empty unless the
// permission brings entries); the shell's own areas carry none.
struct ComponentBuilder {
  Component component;
  // When set, every added permission gets an allowed-scope vector, empty if no entries are passed,
  // so resolving any of its permissions creates the component's key in
  // GrantResolution::allowed_scope.
  bool with_scope = false;

  // std::map::emplace leaves an existing entry in place, so adding an identifier twice keeps the
  // first permission; id is copied into the permission before being moved into the key.
  void add(std::string id, Strings allow, Strings deny = {}, std::vector<Json> scope = {}) {
    Permission permission{id, std::move(allow), std::move(deny), std::nullopt, std::nullopt};
    if (with_scope) permission.allowed_scope = std::move(scope);
    component.permissions.emplace(std::move(id), std::move(permission));
  }
  // For "open_url": "allow-open-url" allows it and "deny-open-url" denies it.
  void add_pair(std::string_view command) {
    add(allow_permission_id(command), {std::string(command)});
    add(deny_permission_id(command), {}, {std::string(command)});
  }
  void add_set(std::string id, Strings members) {
    component.sets.emplace(id, PermissionSet{id, "", std::move(members)});
  }
};

// The default set names the allow permissions of the default commands, while every command in
// area.commands gets both permissions; resolving the set fails on a default command absent from
// area.commands.
Component build_core_area(const data::CoreArea& area) {
  ComponentBuilder builder;
  Strings members;
  for (std::string_view command : area.default_commands)
    members.push_back(allow_permission_id(command));
  builder.component.default_set = default_set(std::move(members));
  for (std::string_view command : area.commands) builder.add_pair(command);
  return std::move(builder.component);
}

Component build_dialog() {
  ComponentBuilder builder;
  builder.component.default_set = default_set({"allow-message", "allow-save", "allow-open"});
  // Asking and confirming have no command of their own: the message dialog serves them.
  const std::pair<std::string_view, std::string_view> governed[] = {{"ask", "message"},
                                                                    {"confirm", "message"},
                                                                    {"message", "message"},
                                                                    {"open", "open"},
                                                                    {"save", "save"}};
  for (const auto& [name, command] : governed) {
    // So "allow-ask" allows the "message" command and "deny-confirm" denies it.
    builder.add("allow-" + std::string(name), {std::string(command)});
    builder.add("deny-" + std::string(name), {}, {std::string(command)});
  }
  return std::move(builder.component);
}

Component build_opener() {
  ComponentBuilder builder;
  builder.with_scope = true;
  builder.component.default_set =
      default_set({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  for (std::string_view command : {"open_path", "open_url", "reveal_item_in_dir"}) {
    builder.add_pair(command);
  }
  std::vector<Json> urls;
  for (std::string_view pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    urls.push_back(Json{{"url", pattern}});
  }
  builder.add("allow-default-urls", {}, {}, std::move(urls));
  return std::move(builder.component);
}

// Upper-cases through unsigned char, since std::toupper has undefined behaviour on negative char
// values.
std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::vector<Json> path_entries(const std::vector<std::string>& variables, std::string_view suffix,
                               bool alone_only) {
  std::vector<Json> entries;
  for (const std::string& variable : variables) {
    entries.push_back(Json{{"path", variable}});
    if (!alone_only) entries.push_back(Json{{"path", variable + std::string(suffix)}});
  }
  return entries;
}

Component build_fs() {
  ComponentBuilder builder;
  builder.with_scope = true;
  builder.component.default_set =
      default_set({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});

  // Every fs command first gets the usual pair; the two assignments below require
  // read_text_file_lines and write_file among them, since at() throws std::out_of_range otherwise.
  for (std::string_view command : data::fs_commands()) builder.add_pair(command);
  // Two allow permissions cover their companions; their deny counterparts stay single.
  builder.component.permissions.at("allow-read-text-file-lines").allowed_commands = {
      "read_text_file_lines", "read_text_file_lines_next"};
  builder.component.permissions.at("allow-write-file").allowed_commands = {"write_file", "open",
                                                                           "write"};

  // Bundles of commands with no scope entries of their own; the sets built below pair each with a
  // scope permission.
  builder.add("read-all", {"read_dir", "read_file", "read", "open", "read_text_file",
                           "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
                           "lstat", "fstat", "exists", "watch", "unwatch"});
  builder.add("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"});
  builder.add("read-files",
              {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
               "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"});
  builder.add("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"});
  builder.add("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate",
                            "ftruncate", "write", "write_file", "write_text_file"});
  builder.add("write-files", {"create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                              "write", "write_file", "write_text_file"});

  builder.add("create-app-specific-dirs", {"mkdir", "scope-app-index"});
  builder.add("read-app-specific-dirs-recursive",
              {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
               "read_text_file_lines_next", "exists", "scope-app-recursive"});

  // Permissions carrying neither commands nor scope entries, present so that sets such as
  // deny-default can name them.
  builder.add("scope", {});
  builder.add("deny-webview-data-linux", {});
  builder.add("deny-webview-data-windows", {});

  // Each base name maps to its path variables: "app" to the listed variables, and every single
  // base such as "foo" to the one variable "$FOO".
  std::vector<std::pair<std::string, Strings>> bases = {
      {"app", to_strings(data::fs_app_variables())}};
  for (std::string_view base : data::fs_single_bases()) {
    // Appended rather than "$" + ...: GCC 12 warns falsely (-Wrestrict) about the latter at -O3.
    bases.push_back({std::string(base), {std::string(1, '$').append(upper(base))}});
  }
  for (const auto& [base, variables] : bases) {
    const std::string scope = "scope-" + base;
    builder.add(scope, {}, {}, path_entries(variables, "/*", false));
    builder.add(scope + "-index", {}, {}, path_entries(variables, "", true));
    builder.add(scope + "-recursive", {}, {}, path_entries(variables, "/**", false));
    const std::string allow = "allow-" + base;
    builder.add_set(allow + "-meta", {"read-meta", scope + "-index"});
    builder.add_set(allow + "-meta-recursive", {"read-meta", scope + "-recursive"});
    builder.add_set(allow + "-read", {"read-all", scope});
    builder.add_set(allow + "-read-recursive", {"read-all", scope + "-recursive"});
    builder.add_set(allow + "-write", {"write-all", scope});
    builder.add_set(allow + "-write-recursive", {"write-all", scope + "-recursive"});
  }
  builder.add_set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
  return std::move(builder.component);
}

// Linear search keeps first-seen order and drops repeats, at quadratic cost on long lists.
template <typename T>
void append_unique(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Splits a qualified identifier at its last colon: "core:path:default" -> ("core:path",
// "default"). A plain identifier stays in `home`.
std::pair<std::string, std::string> split_grant(std::string_view grant, std::string_view home) {
  const std::size_t colon = grant.rfind(':');
  if (colon == std::string_view::npos) return {std::string(home), std::string(grant)};
  return {std::string(grant.substr(0, colon)), std::string(grant.substr(colon + 1))};
}

// Depth-first expansion of grants into result. active_ holds the "key:id" labels of the sets on
// the current path, so meeting one again means a cycle. A set reached twice by separate paths is
// expanded twice, and append_unique keeps the output free of repeats.
class Resolver {
 public:
  explicit Resolver(const PermissionCatalogue& catalogue) : catalogue_(catalogue) {}

  std::expected<void, std::string> resolve(std::string_view key, std::string_view id) {
    const Component* component = catalogue_.component(key);
    if (component == nullptr) return std::unexpected("unknown component " + std::string(key));
    const std::string label = std::string(key) + ":" + std::string(id);
    const PermissionSet* set = nullptr;
    // "default" always means the component's default set, even if a permission or set of that name
    // exists; other identifiers are tried as a permission first, then as a set.
    if (id == "default") {
      if (!component->default_set) return std::unexpected(label + " has no default set");
      set = &*component->default_set;
    } else if (const Permission* permission = catalogue_.permission(key, id)) {
      add(std::string(key), *permission);
      return {};
    } else {
      set = catalogue_.set(key, id);
      if (set == nullptr) return std::unexpected("unknown permission " + label);
    }
    // A set naming itself, directly or through members, fails here; on success the label is erased
    // below so the same set may appear again on another path.
    if (!active_.insert(label).second)
      return std::unexpected("permission sets form a cycle at " + label);
    for (const std::string& member : set->members) {
      // Plain member names resolve in this set's component, qualified ones in their own.
      const auto [member_key, member_id] = split_grant(member, key);
      if (auto done = resolve(member_key, member_id); !done) return done;
    }
    active_.erase(label);
    return {};
  }

  GrantResolution result;

 private:
  // Commands are recorded under the component key, so allowing "open_url" in "opener" yields
  // ("opener", "open_url"); scope entries land in the key's bucket only when the permission
  // carries a scope list.
  void add(const std::string& key, const Permission& permission) {
    for (const std::string& command : permission.allowed_commands) {
      append_unique(result.allowed, CommandPair{key, command});
    }
    for (const std::string& command : permission.denied_commands) {
      append_unique(result.denied, CommandPair{key, command});
    }
    if (permission.allowed_scope) {
      auto& entries = result.allowed_scope[key];
      for (const Json& entry : *permission.allowed_scope) append_unique(entries, entry);
    }
    if (permission.denied_scope) {
      auto& entries = result.denied_scope[key];
      for (const Json& entry : *permission.denied_scope) append_unique(entries, entry);
    }
  }

  const PermissionCatalogue& catalogue_;
  std::set<std::string> active_;
};

}  // namespace

PermissionCatalogue::PermissionCatalogue(std::map<std::string, Component> components)
    : components_(std::move(components)) {}

namespace {

// Builds a std::string because the maps compare std::string keys without a transparent comparator.
template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view key) {
  const auto found = map.find(std::string(key));
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

const Component* PermissionCatalogue::component(std::string_view key) const {
  return find_in(components_, key);
}

const Permission* PermissionCatalogue::permission(std::string_view key,
                                                  std::string_view identifier) const {
  const Component* owner = component(key);
  return owner == nullptr ? nullptr : find_in(owner->permissions, identifier);
}

const PermissionSet* PermissionCatalogue::set(std::string_view key,
                                              std::string_view identifier) const {
  const Component* owner = component(key);
  return owner == nullptr ? nullptr : find_in(owner->sets, identifier);
}

std::expected<GrantResolution, std::string> PermissionCatalogue::resolve(
    std::string_view grant) const {
  return resolve_all({std::string(grant)});
}

std::expected<GrantResolution, std::string> PermissionCatalogue::resolve_all(
    const std::vector<std::string>& grants) const {
  Resolver resolver(*this);
  for (const std::string& grant : grants) {
    const std::size_t colon = grant.rfind(':');
    // A top-level grant must be qualified; this check ensures split_grant never falls back to the
    // empty home.
    if (colon == std::string::npos) return std::unexpected("grant without component: " + grant);
    const auto [key, id] = split_grant(grant, "");
    // The first failing grant aborts the whole call, and nothing from earlier grants is returned.
    if (auto done = resolver.resolve(key, id); !done) return std::unexpected(done.error());
  }
  return std::move(resolver.result);
}

PermissionCatalogue build_permission_catalogue() {
  std::map<std::string, Component> components;
  Component core;
  // "core" has no permissions of its own, only a default set whose members come from the data
  // lists.
  core.default_set = default_set(to_strings(data::core_default_members()));
  components.emplace("core", std::move(core));
  // emplace keeps the first component under a key, so a later duplicate key would be dropped.
  for (const data::CoreArea& area : data::core_areas()) {
    components.emplace(std::string(area.key), build_core_area(area));
  }
  components.emplace("dialog", build_dialog());
  components.emplace("fs", build_fs());
  components.emplace("opener", build_opener());
  return PermissionCatalogue(std::move(components));
}

}  // namespace veltrane
