// The binary assets that the build puts into the core library through the assembler: the
// default window icon's pixels and the four bridge scripts (see CMakeLists.txt).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

extern "C" {
extern const char veltrane_core_asset_0[], veltrane_core_asset_0_end[];  // icon pixels
extern const char veltrane_core_asset_1[], veltrane_core_asset_1_end[];  // bridge/core.js
extern const char veltrane_core_asset_2[], veltrane_core_asset_2_end[];  // bridge/dialog.js
extern const char veltrane_core_asset_3[], veltrane_core_asset_3_end[];  // bridge/fs.js
extern const char veltrane_core_asset_4[], veltrane_core_asset_4_end[];  // bridge/opener.js
}

namespace veltrane::core_assets {

inline std::string_view text(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

inline std::span<const std::uint8_t> icon_rgba() {
  return {reinterpret_cast<const std::uint8_t*>(veltrane_core_asset_0),
          static_cast<std::size_t>(veltrane_core_asset_0_end - veltrane_core_asset_0)};
}

}  // namespace veltrane::core_assets
