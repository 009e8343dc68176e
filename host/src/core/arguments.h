// Decoding of named command arguments from the page's arguments record.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veltrane {

// The text argument `name` of `command`; fails with
// "invalid arguments for command <command>: argument <name>: <reason>".
std::expected<std::string, std::string> decode_text_argument(const nlohmann::json& args,
                                                             std::string_view command,
                                                             std::string_view name);

// The invalid-arguments error text for argument `name` of `command`.
std::string invalid_argument_error(std::string_view command, std::string_view name,
                                   std::string_view reason);

}  // namespace veltrane
