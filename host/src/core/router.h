// Routing of every call of the page: "plugin:" names through the command authority to the
// built-in services, other names to the own-command dispatcher.
#pragma once

#include "authority.h"
#include "invocation.h"
#include "platform.h"
#include "write_scope.h"

namespace veltrane {

class Router {
 public:
  // All three must outlive the router.
  Router(const CommandAuthority& authority, PlatformServices services, FileWriteScope& write_scope);

  // Answers `reply` exactly once, possibly later from a platform callback. Refusals:
  // "Command <name> not allowed by ACL", "Command <name> not found",
  // "Command <name> not implemented by this host" (granted, but no service here has it).
  // Own commands pass no permission table, so they are taken from local pages only; from a
  // remote page they are refused like an ungranted command.
  void route(Invocation call, ReplyPtr reply);

 private:
  void route_plugin(const ResolvedCommand& resolved, Invocation call, ReplyPtr reply);
  void dialog_save(const Invocation& call, ReplyPtr reply);
  void dialog_message(const Invocation& call, ReplyPtr reply);
  void fs_write_text_file(const Invocation& call, ReplyPtr reply);
  void opener_open_url(const ResolvedCommand& resolved, const Invocation& call, ReplyPtr reply);

  const CommandAuthority& authority_;
  PlatformServices services_;
  FileWriteScope& write_scope_;
};

}  // namespace veltrane
