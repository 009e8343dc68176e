// How the web view paints. With a GPU the platform's own choices stand: the web view paints with
// accelerated compositing. Without one, compositing would run GL in a software rasteriser, which
// spreads every frame over all cores and holds a GL driver in each process; the web view then
// paints on the CPU without compositing and without GPU buffers, and names no GPU device to the
// page's process, so that the window's process never starts GL only to look one up. The window
// itself always draws with cairo. A setting the user gave in the environment always wins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The web view's own switch that forces accelerated compositing on.
inline constexpr std::string_view kForceCompositingVariable = "WEBKIT_FORCE_COMPOSITING_MODE";
// The web view's switch that keeps it from sharing GPU buffers (DMA-BUF) with the window.
inline constexpr std::string_view kGpuBuffersOffVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
// The GPU device the web view hands its page's process. Unset, the window's process asks GL for
// it, which loads the GL driver (in software, with its compiler: about 50 MB) into that process
// for the rest of its life.
inline constexpr std::string_view kGpuDeviceVariable = "WEBKIT_WEB_RENDER_DEVICE_FILE";
// What the program names there without a GPU: a file that is no GPU device, so the page's process
// finds none, as there is none.
inline constexpr std::string_view kNoGpuDevice = "/dev/null";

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

  bool operator==(const RenderingChoice&) const = default;
};

// `environment` gives a variable's value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

RenderingChoice choose_rendering(bool gpu_available, const EnvironmentLookup& environment);

}  // namespace veltrane
