/*
 * Sends each call of the page to one handler. "plugin:" names pass the command authority first and
 * then go to one of four platform services, chosen by resolved component and command. Other names
 * go, from local pages only, to the own-command dispatcher. Every handler answers the reply once:
 * synchronously on an argument error, otherwise either at once or from the platform callback.
 */
#include "router.h"

#include "arguments.h"
#include "dispatcher.h"
#include "save_options.h"
#include "url_scope.h"

namespace veltrane {
namespace {

// The rejection text for a command that was granted but has no service here.
std::string not_implemented(std::string_view command) {
  return "Command " + std::string(command) + " not implemented by this host";
}

}  // namespace

Router::Router(const CommandAuthority& authority, PlatformServices services,
               FileWriteScope& write_scope)
    : authority_(authority), services_(services), write_scope_(write_scope) {}

void Router::route(Invocation call, ReplyPtr reply) {
  if (call.command.starts_with("plugin:")) {
    auto resolved =
        authority_.check(call.command, call.window_label, call.webview_label, call.origin);
    if (!resolved) {
      reply->reject(std::move(resolved.error()));
      return;
    }
    route_plugin(*resolved, std::move(call), std::move(reply));
    return;
  }
  // Own commands pass no permission table, so only the application's own pages may send them.
  if (call.origin != OriginKind::kLocal) {
    reply->reject("Command " + call.command + " not allowed by ACL");
    return;
  }
  // A false return means no own command carries this name.
  if (!dispatch_own_command(call, services_, reply))
    reply->reject("Command " + call.command + " not found");
}

void Router::route_plugin(const ResolvedCommand& resolved, Invocation call, ReplyPtr reply) {
  // The key is built from the authority's resolution, not from the raw name; a service whose
  // pointer is null counts as not implemented.
  const std::string key = resolved.component + "|" + resolved.command;
  if (key == "dialog|save" && services_.save_dialog != nullptr) {
    dialog_save(call, std::move(reply));
  } else if (key == "dialog|message" && services_.message_box != nullptr) {
    dialog_message(call, std::move(reply));
  } else if (key == "fs|write_text_file" && services_.text_file_writer != nullptr) {
    fs_write_text_file(call, std::move(reply));
  } else if (key == "opener|open_url" && services_.url_launcher != nullptr) {
    opener_open_url(resolved, call, std::move(reply));
  } else {
    reply->reject(not_implemented(call.command));
  }
}

void Router::dialog_save(const Invocation& call, ReplyPtr reply) {
  auto options = decode_save_options(call.args);
  if (!options) {
    reply->reject(std::move(options.error()));
    return;
  }
  // The path enters the write scope before the page learns it, so a write that follows the
  // answer at once is already admitted.
  services_.save_dialog->choose_save_path(
      std::move(*options), [&scope = write_scope_, reply](std::optional<std::string> path) {
        if (!path) {
          // Cancelling resolves with null rather than rejecting.
          reply->resolve(nullptr);
          return;
        }
        // The page gets a text; a path that is not UTF-8 keeps its exact bytes for the write.
        reply->resolve(scope.allow_chosen(*path));
      });
}

void Router::dialog_message(const Invocation& call, ReplyPtr reply) {
  auto message = decode_text_argument(call.args, call.command, "message");
  if (!message) {
    reply->reject(std::move(message.error()));
    return;
  }
  services_.message_box->show_message(std::move(*message));
  // Resolves as soon as the box is shown, without waiting for the user to close it.
  reply->resolve(nullptr);
}

void Router::fs_write_text_file(const Invocation& call, ReplyPtr reply) {
  auto path = decode_text_argument(call.args, call.command, "path");
  if (!path) {
    reply->reject(std::move(path.error()));
    return;
  }
  auto text = decode_text_argument(call.args, call.command, "text");
  if (!text) {
    reply->reject(std::move(text.error()));
    return;
  }
  // file_for maps the page's text to the real file, for example one chosen with non-UTF-8 bytes;
  // the allowance is checked on that mapped file, while the rejection quotes the page's text.
  const std::string file = write_scope_.file_for(*path);
  if (!write_scope_.is_allowed(file)) {
    reply->reject("forbidden path: " + *path);
    return;
  }
  services_.text_file_writer->write_text(file, std::move(*text),
                                         [reply](std::expected<void, std::string> written) {
                                           if (written) {
                                             reply->resolve(nullptr);
                                           } else {
                                             reply->reject(std::move(written.error()));
                                           }
                                         });
}

void Router::opener_open_url(const ResolvedCommand& resolved, const Invocation& call,
                             ReplyPtr reply) {
  auto url = decode_text_argument(call.args, call.command, "url");
  if (!url) {
    reply->reject(std::move(url.error()));
    return;
  }
  // URLs are checked against the component's global scope lists carried in the resolution, not
  // against per-command scopes.
  if (auto accepted = check_url_scope(resolved.global_scope, *url); !accepted) {
    reply->reject(std::move(accepted.error()));
    return;
  }
  services_.url_launcher->launch_default(std::move(*url));
  // Resolves once the URL has been handed on; the launcher reports no outcome.
  reply->resolve(nullptr);
}

}  // namespace veltrane
