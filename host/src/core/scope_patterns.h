// Matching of scope entries: JSON objects whose one member holds a glob pattern.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace veltrane {

// Whether one of `entries` is an object whose text member `member` ("url", "path") is a
// pattern that compiles and matches `subject`. Other entries match nothing.
bool any_scope_pattern(const std::vector<nlohmann::json>& entries, std::string_view member,
                       std::string_view subject);

}  // namespace veltrane
