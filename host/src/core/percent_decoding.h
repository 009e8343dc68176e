// Percent-decoding of URL paths and repair of invalid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Replaces every maximal invalid UTF-8 subsequence of `bytes` with U+FFFD; valid text comes
// back unchanged.
std::string repair_utf8(std::string_view bytes);

// The same on `text` itself; leaves valid text untouched without copying it.
void repair_utf8_in_place(std::string& text);

// Decodes every "%XX" (two hex digits) into its byte and leaves any other "%" as it is, then
// repairs the result with repair_utf8.
std::string percent_decode(std::string_view text);

}  // namespace veltrane
