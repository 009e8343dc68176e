// The link opener's URL scope check.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "permission_table.h"

namespace veltrane {

// Accepts `url` when one of the scope's allowed {"url": pattern} entries matches it and no
// denied one does; otherwise fails with "Not allowed to open url <url>". A null scope allows
// nothing.
std::expected<void, std::string> check_url_scope(const ScopeLists* scope, std::string_view url);

}  // namespace veltrane
