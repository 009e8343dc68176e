/*
 * Answers whether any scope entry holds, under the given member, a glob that matches the subject.
 */
#include "scope_patterns.h"

#include "glob.h"

namespace veltrane {

bool any_scope_pattern(const std::vector<nlohmann::json>& entries, std::string_view member,
                       std::string_view subject) {
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) continue;
    const auto value = entry.find(member);
    if (value == entry.end() || !value->is_string()) continue;
    // Patterns are compiled on every call; one that fails to compile is skipped rather than
    // failing the whole check.
    const auto pattern = GlobPattern::compile(value->get_ref<const std::string&>());
    if (pattern && pattern->matches(subject)) return true;
  }
  return false;
}

}  // namespace veltrane
