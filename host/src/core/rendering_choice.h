// How the window and its web view draw. With a GPU the platform's own choices stand: the
// toolkit composites with GL and the web view paints with accelerated compositing. Without one
// both would run GL in a software rasteriser, which spreads every frame over all cores and
// holds a GL driver in each process; the window then draws with cairo, the toolkit leaves GL
// alone, and the web view paints on the CPU without compositing and without GPU buffers. A
// setting the user gave in the environment always wins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The environment variable that names the toolkit's renderer.
inline constexpr std::string_view kToolkitRendererVariable = "GSK_RENDERER";
// The toolkit's switches, among them the one that leaves GL uninitialised.
inline constexpr std::string_view kToolkitDebugVariable = "GDK_DEBUG";
// The web view's own switch that forces accelerated compositing on.
inline constexpr std::string_view kForceCompositingVariable = "WEBKIT_FORCE_COMPOSITING_MODE";
// The web view's switch that keeps it from sharing GPU buffers (DMA-BUF) with the window.
inline constexpr std::string_view kGpuBuffersOffVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// One variable the program sets in its own environment before the toolkit starts.
struct EnvironmentSetting {
  std::string name;
  std::string value;

  bool operator==(const EnvironmentSetting&) const = default;
};

struct RenderingChoice {
  // What the program sets before the toolkit starts: only variables the user has not given.
  std::vector<EnvironmentSetting> environment;
  // The page is painted on the CPU without accelerated compositing.
  bool paint_without_compositing = false;
  // The toolkit draws with cairo, each frame into pictures of the window's size on the CPU;
  // freed memory is kept for the next frame instead of being handed back to the system and
  // faulted in again.
  bool keep_frame_memory = false;

  bool operator==(const RenderingChoice&) const = default;
};

// `environment` gives a variable's value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

RenderingChoice choose_rendering(bool gpu_available, const EnvironmentLookup& environment);

}  // namespace veltrane
