/*
 * Serves requests on the application origin from the embedded file set. request_path strips the
 * query and fragment, removes the origin and percent-decodes. lookup_key then normalises
 * separators into a lookup key. serve_request tries a few candidate names, repairs the UTF-8 of
 * HTML bodies and attaches a content type.
 */
#include "serving.h"

#include "content_type.h"
#include "percent_decoding.h"

namespace veltrane {

namespace {

// "/" + the parts of `path` joined by "/", where "/" and "\" both separate parts and empty
// and "." parts fall away.
std::string lookup_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Using "<=" processes the part after the last separator; for example "a//./b\\c" gives
  // "/a/b/c", and "" gives "/".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace

std::string request_path(std::string_view request_url) {
  // The query and fragment are cut off before decoding, so an encoded "%3F" stays part of the
  // path.
  std::string_view url = request_url.substr(0, request_url.find_first_of("?#"));
  std::string_view path;
  // A URL outside the application origin leaves the path empty and so serves "/index.html".
  if (url.starts_with(kApplicationOrigin)) path = url.substr(kApplicationOrigin.size());
  // Only one trailing slash is removed; "/docs/" looks up like "/docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  // Decoding comes before splitting, so "%2F" and "%5C" also separate parts.
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "/index.html";
  return lookup_key(decoded);
}

ServedResponse serve_request(const EmbeddedFileSet& files, std::string_view request_url) {
  const std::string path = request_path(request_url);
  static constexpr std::string_view kSuffixes[] = {"", ".html", "/index.html"};
  std::string candidate;
  // The candidates are the path, the path + ".html", the path + "/index.html" and then
  // "/index.html"; for example "/docs" tries "/docs", "/docs.html", "/docs/index.html" and
  // "/index.html".
  for (std::size_t i = 0; i <= std::size(kSuffixes); ++i) {
    if (i < std::size(kSuffixes)) {
      candidate.assign(path).append(kSuffixes[i]);
    } else {
      candidate.assign("/index.html");
    }
    std::optional<std::string> body = files.lookup(candidate);
    if (!body) continue;
    // Only HTML bodies are repaired, and this happens before content_type_for sees the body.
    if (candidate.ends_with(".html")) repair_utf8_in_place(*body);
    std::string type = content_type_for(candidate, *body);
    return ServedResponse{200, std::move(type), std::string(kApplicationOrigin), std::move(*body)};
  }
  // A 500 is returned only when even "/index.html" is missing.
  return ServedResponse{500, "text/plain", std::string(kApplicationOrigin),
                        "the embedded file set holds no file for " + path + " and no index.html"};
}

}  // namespace veltrane
