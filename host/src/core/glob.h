// Glob patterns over labels and URLs: "*" any run of characters, "?" one character,
// "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a class, "\" escapes the next.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace veltrane {

class GlobPattern {
 public:
  // Compiles `text`; fails with the reason when a class is left open or an escape ends it.
  static std::expected<GlobPattern, std::string> compile(std::string_view text);

  bool matches(std::string_view subject) const;
  const std::string& text() const { return text_; }

 private:
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;  // validated by compile()
};

}  // namespace veltrane
