/*
 * Answers the application's own commands. dispatch_own_command matches the name exactly and hands
 * the call to greet or announce_status, each of which answers through the shared reply, rejecting
 * with a text when the arguments do not decode or fail a check.
 */
#include "dispatcher.h"

#include <string>

#include "arguments.h"

namespace veltrane {
namespace {

constexpr std::string_view kGreetClosing = " Welcome to Veltrane Desktop.";

void greet(const Invocation& call, const ReplyPtr& reply) {
  auto name = decode_text_argument(call.args, "greet", "name");
  if (!name) {
    reply->reject(std::move(name.error()));
    return;
  }
  reply->resolve("Hello, " + *name + "!" + std::string(kGreetClosing));
}

void announce_status(const Invocation& call, StatusAnnouncer* announcer, const ReplyPtr& reply) {
  // The announcer is checked before the arguments, so a host without one refuses every call as not
  // implemented, whatever it sent.
  if (announcer == nullptr) {
    reply->reject("Command " + call.command + " not implemented by this host");
    return;
  }
  auto text = decode_text_argument(call.args, call.command, "text");
  if (!text) {
    reply->reject(std::move(text.error()));
    return;
  }
  if (text->empty()) {
    reply->reject(invalid_argument_error(call.command, "text", "an empty text"));
    return;
  }
  // A text of exactly kMaxAnnouncedStatusBytes bytes passes; one byte more is refused.
  if (text->size() > kMaxAnnouncedStatusBytes) {
    reply->reject(invalid_argument_error(
        call.command, "text",
        "longer than " + std::to_string(kMaxAnnouncedStatusBytes) + " bytes"));
    return;
  }
  announcer->announce(std::move(*text));
  reply->resolve(nullptr);
}

}  // namespace

bool dispatch_own_command(const Invocation& call, const PlatformServices& services,
                          const ReplyPtr& reply) {
  if (call.command == "greet") {
    greet(call, reply);
    return true;
  }
  if (call.command == "announce_status") {
    announce_status(call, services.status_announcer, reply);
    return true;
  }
  // False leaves the reply untouched, so another handler can still answer it.
  return false;
}

}  // namespace veltrane
