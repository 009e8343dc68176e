/*
 * Turns one posted JSON text into a command name and an argument object, checking size, then
 * syntax, then the shapes of cmd and args, each failure with its own text.
 */
#include "shell/bridge_message.h"

namespace veltrane {

std::expected<BridgeCall, std::string> decode_bridge_message(std::string_view json_text) {
  // Measured before parsing, so an oversized text is never parsed.
  if (json_text.size() > kMaxBridgeMessageBytes) {
    return std::unexpected("bridge message too large: " + std::to_string(json_text.size()) +
                           " bytes, the limit is " + std::to_string(kMaxBridgeMessageBytes));
  }
  // Parsing without exceptions: bad JSON yields a discarded value instead of throwing.
  nlohmann::json message = nlohmann::json::parse(json_text, nullptr, false);
  if (message.is_discarded()) return std::unexpected("malformed bridge message: not JSON");
  if (!message.is_object()) {
    return std::unexpected("malformed bridge message: expected an object {cmd, args}");
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected("malformed bridge message: cmd must be a non-empty string");
  }
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object()};
  auto args = message.find("args");
  // A missing or null args keeps the empty object set above.
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object())
      return std::unexpected("malformed bridge message: args must be an object");
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace veltrane
