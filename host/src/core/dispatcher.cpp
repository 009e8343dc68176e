#include "dispatcher.h"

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

}  // namespace

bool dispatch_own_command(const Invocation& call, const ReplyPtr& reply) {
  if (call.command == "greet") {
    greet(call, reply);
    return true;
  }
  return false;
}

}  // namespace veltrane
