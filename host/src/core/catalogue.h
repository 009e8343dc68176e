// The permission catalogue: every permission and set that can be granted on the shell's
// commands, per component, and the resolution of a grant into commands and scope entries.
#pragma once

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
};

struct PermissionSet {
  std::string identifier;
  std::string text;
  // Plain identifiers name a permission or set of the same component ("default" its default
  // set); "component:identifier" names one of another component.
  std::vector<std::string> members;
};

struct Component {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by identifier
  std::map<std::string, PermissionSet> sets;      // by identifier
  std::optional<nlohmann::json> attached_value;
};

// A (component key, command name) pair, e.g. ("core:window", "title").
using CommandPair = std::pair<std::string, std::string>;

// What a grant yields. Each list keeps first-seen order and holds no duplicates.
struct GrantResolution {
  std::vector<CommandPair> allowed;
  std::vector<CommandPair> denied;
  std::map<std::string, std::vector<nlohmann::json>> allowed_scope;  // by component key
  std::map<std::string, std::vector<nlohmann::json>> denied_scope;   // by component key
};

class PermissionCatalogue {
 public:
  explicit PermissionCatalogue(std::map<std::string, Component> components);

  const std::map<std::string, Component>& components() const { return components_; }
  const Component* component(std::string_view key) const;
  // The permission or, failing that, the set under `identifier` in component `key`.
  const Permission* permission(std::string_view key, std::string_view identifier) const;
  const PermissionSet* set(std::string_view key, std::string_view identifier) const;

  // Resolves a qualified grant such as "core:path:default" or "fs:allow-write-text-file".
  // Fails with the reason when a component or identifier is unknown or sets form a cycle.
  std::expected<GrantResolution, std::string> resolve(std::string_view grant) const;
  // Resolves several grants into one union, in the order given.
  std::expected<GrantResolution, std::string> resolve_all(
      const std::vector<std::string>& grants) const;

 private:
  std::map<std::string, Component> components_;
};

// The catalogue of the shell's thirteen components, built from their command lists and rules.
PermissionCatalogue build_permission_catalogue();

// "allow-" / "deny-" + the command name with every "_" turned into "-".
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// The name under which the shell reports its own version ("core:app"); it sorts between
// "supports_multiple_windows" and "version" like the other application queries.
inline constexpr std::string_view kShellVersionCommand = "toolkit_version";

}  // namespace veltrane
