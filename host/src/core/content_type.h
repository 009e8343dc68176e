// The Content-Type of a served file: its leading bytes where they carry a known signature,
// otherwise its extension.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// `path` is the embedded path of the file, `body` its bytes. SVG always goes by extension.
std::string content_type_for(std::string_view path, std::string_view body);

}  // namespace veltrane
