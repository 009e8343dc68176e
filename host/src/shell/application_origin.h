// Whether an address belongs to the application origin, from which the embedded files come.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// True for the origin itself and for every address under it ("veltrane://localhost/...",
// "veltrane://localhost?..."), false for look-alikes such as "veltrane://localhost.example".
bool has_application_origin(std::string_view uri);

// The address of an embedded page: "veltrane://localhost/" + `page`.
std::string application_url(std::string_view page);

}  // namespace veltrane
