// Decoding of one message that the page posts to the host: {cmd: <name>, args: <object>}.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veltrane {

// Largest message the host takes, as JSON text. It leaves room for any text file a user
// would save while keeping one call from exhausting the host's memory.
inline constexpr std::size_t kMaxBridgeMessageBytes = 64u * 1024u * 1024u;

struct BridgeCall {
  std::string command;
  nlohmann::json args;  // always an object; {} when the page sent none
};

// Fails with the text the page's promise is rejected with.
std::expected<BridgeCall, std::string> decode_bridge_message(std::string_view json_text);

}  // namespace veltrane
