/*
 * Matches glob patterns once compile has checked them. compile walks the text once, rejecting a
 * trailing escape or an unclosed class. matches relies on that check when element_matches reads
 * the character after a backslash and the class's closing bracket found by class_end.
 */
#include "glob.h"

namespace veltrane {
namespace {

// Where the class starting at text[start] == '[' ends (the index of its ']'), or npos.
std::size_t class_end(std::string_view text, std::size_t start) {
  std::size_t i = start + 1;
  // After an optional '!', a ']' right away is a member, so "[]a]" ends at index 3.
  if (i < text.size() && text[i] == '!') ++i;
  if (i < text.size() && text[i] == ']') ++i;  // a leading ']' is a member
  while (i < text.size() && text[i] != ']') ++i;
  return i < text.size() ? i : std::string_view::npos;
}

bool class_matches(std::string_view members, char c) {
  bool negated = false;
  std::size_t i = 0;
  if (!members.empty() && members[0] == '!') {
    negated = true;
    i = 1;
  }
  bool found = false;
  for (; i < members.size(); ++i) {
    // A range needs a character on both sides of '-', compared as unsigned bytes; a '-' first or
    // last is a plain member, so "a-" holds 'a' and '-'.
    if (i + 2 < members.size() && members[i + 1] == '-') {
      const auto low = static_cast<unsigned char>(members[i]);
      const auto high = static_cast<unsigned char>(members[i + 2]);
      const auto value = static_cast<unsigned char>(c);
      if (low <= value && value <= high) found = true;
      i += 2;
    } else if (members[i] == c) {
      found = true;
    }
  }
  return found != negated;
}

// Matches one element of the pattern at pattern[p] against subject[s]; sets `width` to the
// number of pattern characters the element takes.
bool element_matches(std::string_view pattern, std::size_t p, char c, std::size_t& width) {
  switch (pattern[p]) {
    case '?':
      width = 1;
      return true;
    case '\\':
      width = 2;
      return pattern[p + 1] == c;
    case '[': {
      const std::size_t end = class_end(pattern, p);
      // For "[a-z]" at p, end is p + 4, so the element is 5 characters wide and the members passed
      // are "a-z".
      width = end - p + 1;
      return class_matches(pattern.substr(p + 1, end - p - 1), c);
    }
    default:
      width = 1;
      return pattern[p] == c;
  }
}

}  // namespace

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      if (i + 1 == text.size())
        return std::unexpected("pattern ends with an escape: " + std::string(text));
      ++i;
    } else if (text[i] == '[') {
      // Class contents are skipped whole, so a backslash inside a class is not checked as an
      // escape.
      const std::size_t end = class_end(text, i);
      if (end == std::string_view::npos) {
        return std::unexpected("unclosed character class in pattern: " + std::string(text));
      }
      i = end;
    }
  }
  return GlobPattern(std::string(text));
}

// Linear backtracking over the last "*": a later "*" subsumes every earlier choice.
bool GlobPattern::matches(std::string_view subject) const {
  const std::string_view pattern = text_;
  std::size_t p = 0, s = 0;
  std::size_t star_p = std::string_view::npos, star_s = 0;
  while (s < subject.size()) {
    std::size_t width = 0;
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers where the star's run starts in the subject; on a later mismatch s restarts one
      // character further, the star taking one more.
      star_p = ++p;
      star_s = s;
    } else if (p < pattern.size() && element_matches(pattern, p, subject[s], width)) {
      p += width;
      ++s;
    } else if (star_p != std::string_view::npos) {
      p = star_p;
      s = ++star_s;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // An empty subject matches only an empty or all-star pattern.
  return p == pattern.size();
}

}  // namespace veltrane
