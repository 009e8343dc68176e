/*
 * Decides whether the link opener may open a URL, checking the scope's denied "url" patterns
 * before its allowed ones.
 */
#include "url_scope.h"

#include "scope_patterns.h"

namespace veltrane {

std::expected<void, std::string> check_url_scope(const ScopeLists* scope, std::string_view url) {
  if (scope != nullptr && !any_scope_pattern(scope->denied, "url", url) &&
      any_scope_pattern(scope->allowed, "url", url)) {
    return {};
  }
  return std::unexpected("Not allowed to open url " + std::string(url));
}

}  // namespace veltrane
