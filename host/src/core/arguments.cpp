/*
 * Builds the uniform invalid-arguments error text. Uses it to pull one required string field out
 * of a JSON arguments object, returning either that text or the error.
 */
#include "arguments.h"

namespace veltrane {

std::string invalid_argument_error(std::string_view command, std::string_view name,
                                   std::string_view reason) {
  return "invalid arguments for command " + std::string(command) + ": argument " +
         std::string(name) + ": " + std::string(reason);
}

std::expected<std::string, std::string> decode_text_argument(const nlohmann::json& args,
                                                             std::string_view command,
                                                             std::string_view name) {
  const std::string key(name);
  // Checked first so that a null, array or scalar record is reported by its type name rather than
  // as a missing argument.
  if (!args.is_object()) {
    return std::unexpected(invalid_argument_error(
        command, name, std::string("the arguments are not a record but ") + args.type_name()));
  }
  const auto found = args.find(key);
  if (found == args.end()) {
    return std::unexpected(invalid_argument_error(command, name, "missing required text"));
  }
  if (!found->is_string()) {
    return std::unexpected(invalid_argument_error(
        command, name, std::string("expected a text, found ") + found->type_name()));
  }
  return found->get<std::string>();
}

}  // namespace veltrane
