/*
 * Parses MAJOR.MINOR.PATCH[-PRE][+BUILD] by peeling the build off at the first '+' and then the
 * pre-release off at the first '-' of the rest. What remains must be exactly three decimal
 * numbers. Each part is checked by the helpers below, and the first failure is wrapped with the
 * whole input text.
 */
#include "semver.h"

#include <charconv>
#include <vector>

namespace veltrane {
namespace {

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty parts are kept: "1..2" gives {"1", "", "2"} and "" gives {""}, so the callers can reject
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // When no separator follows, end - start is still at least the remaining length, and substr
    // clamps it to the rest of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text,
                                                       std::string_view what) {
  if (!is_digits(text)) return std::unexpected("invalid " + std::string(what) + " number");
  // "0" is allowed, but "01" is not.
  if (text.size() > 1 && text[0] == '0') {
    return std::unexpected(std::string(what) + " number has a leading zero");
  }
  std::uint64_t value = 0;
  // from_chars fails for values above 2^64 - 1, which is reported as too large.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(std::string(what) + " number is too large");
  }
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones without leading zeros when `strict`.
std::expected<void, std::string> check_identifiers(std::string_view text, std::string_view what,
                                                   bool strict) {
  for (std::string_view part : split(text, '.')) {
    if (part.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
    for (char c : part) {
      if (!is_identifier_char(c)) {
        return std::unexpected("invalid character in " + std::string(what) + " identifier");
      }
    }
    // Only pre-release identifiers get this check; build identifiers such as "007" pass.
    if (strict && is_digits(part) && part.size() > 1 && part[0] == '0') {
      return std::unexpected(std::string(what) + " identifier has a leading zero");
    }
  }
  return {};
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  const auto wrap = [text](std::string reason) {
    return std::unexpected("invalid semantic version \"" + std::string(text) + "\": " + reason);
  };
  SemanticVersion version;
  std::string_view core = text;
  // Splitting at the first '+' makes "1.0.0+a+b" give the build "a+b", which then fails because
  // '+' is not an identifier character.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (auto checked = check_identifiers(version.build, "build", false); !checked) {
      return wrap(checked.error());
    }
  }
  // Only the first '-' splits, so "1.0.0-rc-1" gives the pre-release "rc-1"; for
  // "2.1.3-rc.1+build.5" the result is build "build.5", pre-release "rc.1" and numbers 2, 1, 3.
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto checked = check_identifiers(version.pre_release, "pre-release", true); !checked) {
      return wrap(checked.error());
    }
  }
  const std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) return wrap("expected MAJOR.MINOR.PATCH");
  const std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], names[i]);
    if (!number) return wrap(number.error());
    *fields[i] = *number;
  }
  return version;
}

}  // namespace veltrane
