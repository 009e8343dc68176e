// Glob patterns: compilation and matching.
#include "glob.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(GlobPattern, Matches) {
  struct Row {
    const char* pattern;
    const char* subject;
    bool matches;
  };
  // Matching covers the whole subject and is case-sensitive. '*' spans any text, including '/' and
  // nothing at all. '?' matches exactly one character. Brackets take sets, ranges and '!'
  // negation, with a leading ']' taken literally. A backslash makes the next character literal.
  const Row rows[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything/at all", true},
      {"https://*", "https://a/b?c", true},
      {"https://*", "http://a", false},
      {"https://*", "https://", true},
      {"mailto:*", "mailto:", true},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"*.xml", "a.b.xml", true},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true},
      {"[]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"**", "a/b/c", true},
  };
  for (const Row& row : rows) {
    const auto pattern = GlobPattern::compile(row.pattern);
    ASSERT_TRUE(pattern.has_value()) << row.pattern;
    EXPECT_EQ(pattern->matches(row.subject), row.matches) << row.pattern << " ~ " << row.subject;
  }
}

TEST(GlobPattern, RefusesPatternsThatDoNotCompile) {
  // Unclosed brackets and a trailing backslash make compile return no value rather than match
  // literally.
  for (const char* text : {"[main", "main\\", "[!", "a[b"}) {
    EXPECT_FALSE(GlobPattern::compile(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace veltrane
