/*
 * Tests whether an address lies under the application origin and builds the addresses of embedded
 * pages from it.
 */
#include "shell/application_origin.h"

#include "core/serving.h"

namespace veltrane {

bool has_application_origin(std::string_view uri) {
  if (!uri.starts_with(kApplicationOrigin)) return false;
  std::string_view rest = uri.substr(kApplicationOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string application_url(std::string_view page) {
  std::string url(kApplicationOrigin);
  url += '/';
  url += page.starts_with('/') ? page.substr(1) : page;
  return url;
}

}  // namespace veltrane
