// The command authority: decides every "plugin:" command of a page from the permission table.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "catalogue.h"
#include "invocation.h"
#include "permission_table.h"

namespace veltrane {

// An allowed call: its component and command, and the component's global scope.
struct ResolvedCommand {
  std::string component;                     // the part between "plugin:" and "|", e.g. "fs"
  std::string command;                       // the part after "|", e.g. "write_text_file"
  const ScopeLists* global_scope = nullptr;  // nullptr when the component has none
};

class CommandAuthority {
 public:
  CommandAuthority(PermissionCatalogue catalogue, PermissionTable table);

  // Allows `command` when the table lists it with an entry whose execution context admits
  // `origin` and one of whose window patterns matches `window_label` or web view patterns
  // matches `webview_label`, and no denied entry matches the same way. Otherwise fails with
  // "Command <command> not allowed by ACL".
  std::expected<ResolvedCommand, std::string> check(std::string_view command,
                                                    std::string_view window_label,
                                                    std::string_view webview_label,
                                                    OriginKind origin) const;

  // The global scope of a component key ("fs", "opener"), or nullptr.
  const ScopeLists* global_scope(std::string_view component_key) const;

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  const PermissionTable& table() const { return table_; }

 private:
  PermissionCatalogue catalogue_;
  PermissionTable table_;
};

}  // namespace veltrane
