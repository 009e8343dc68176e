// Percent-decoding and UTF-8 repair of request paths.
#include <gtest/gtest.h>

#include "percent_decoding.h"

namespace veltrane {
namespace {

// Malformed escapes such as a lone "%" or "%zz" stay as written, and escapes decode in either
// letter case. Invalid UTF-8 left after decoding is replaced, one replacement per bad byte, except
// that a truncated multi-byte sequence gives a single replacement.
TEST(PercentDecoding, DecodesAndRepairs) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"plain/path.css", "plain/path.css"},
      {"a%20b", "a b"},
      {"%2Fcss%2fmain.css", "/css/main.css"},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%C3%28", "\xEF\xBF\xBD("},
      {"%E2%82", "\xEF\xBF\xBD"},  // truncated three-byte sequence: one replacement
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is invalid
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong "/"
  };
  for (const Row& row : rows) EXPECT_EQ(percent_decode(row.in), row.out) << row.in;
}

// Valid two-, three- and four-byte sequences pass through unchanged. A stray continuation byte
// between ASCII letters becomes one replacement.
TEST(Utf8Repair, LeavesValidTextUnchanged) {
  const std::string text = "<p>Espa\xC3\xB1ol \xE2\x80\x94 \xF0\x9F\x98\x80</p>";
  EXPECT_EQ(repair_utf8(text), text);
  EXPECT_EQ(repair_utf8("a\x80"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace veltrane
