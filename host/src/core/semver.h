// Semantic versions ("1.0.0", "2.1.3-rc.1+build.5").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veltrane {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses MAJOR.MINOR.PATCH[-PRE][+BUILD]; fails with the reason.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace veltrane
