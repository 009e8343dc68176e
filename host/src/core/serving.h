// Answers the web view's requests to the application origin from the embedded file set.
#pragma once

#include <string>
#include <string_view>

#include "embedded_files.h"

namespace veltrane {

inline constexpr std::string_view kApplicationOrigin = "veltrane://localhost";

struct ServedResponse {
  int status;                // 200, or 500 when even "index.html" is missing
  std::string content_type;  // "text/plain" with 500
  std::string allow_origin;  // always kApplicationOrigin
  std::string body;
};

// Pure and thread-safe: cuts `request_url` at "?" or "#", strips the origin, decodes the
// path and tries it, with ".html", with "/index.html", and "index.html".
ServedResponse serve_request(const EmbeddedFileSet& files, std::string_view request_url);

// The embedded path a request URL names before any fallback ("/css/main.css"); for tests.
std::string request_path(std::string_view request_url);

}  // namespace veltrane
