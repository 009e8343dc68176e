// Semantic version parsing.
#include "semver.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(SemanticVersion, ParsesValidVersions) {
  struct Row {
    const char* text;
    SemanticVersion version;
  };
  // Fields are major, minor, patch, prerelease and build. A build identifier may keep leading
  // zeros, as in "build.05", and a hyphen inside a prerelease identifier stays part of it.
  const Row rows[] = {{"1.0.0", {1, 0, 0, "", ""}},
                      {"0.12.345", {0, 12, 345, "", ""}},
                      {"2.1.3-rc.1", {2, 1, 3, "rc.1", ""}},
                      {"2.1.3-rc-1+build.05", {2, 1, 3, "rc-1", "build.05"}},
                      {"1.0.0+x", {1, 0, 0, "", "x"}}};
  for (const Row& row : rows) {
    const auto parsed = parse_semantic_version(row.text);
    ASSERT_TRUE(parsed.has_value()) << row.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, row.version) << row.text;
  }
}

TEST(SemanticVersion, RefusesInvalidVersions) {
  // Refused inputs include: missing or extra parts, leading zeros in a number or numeric
  // prerelease identifier, empty prerelease, build or identifier, a prefix or leading space,
  // non-ASCII text, and a number too large to hold.
  for (const char* text :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "1.0.0-a..b", "v1.0.0",
        "1.0.x", " 1.0.0", "1.0.0-é", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace veltrane
