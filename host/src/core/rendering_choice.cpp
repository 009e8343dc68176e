#include "rendering_choice.h"

namespace veltrane {

RenderingChoice choose_rendering(bool gpu_available, const EnvironmentLookup& environment) {
  RenderingChoice choice;
  if (gpu_available) return choice;
  // An empty value names nothing, as the web view reads it.
  auto given = [&](std::string_view name) {
    std::optional<std::string> value = environment(name);
    return value.has_value() && !value->empty();
  };
  choice.paint_without_compositing = !given(kForceCompositingVariable);
  if (choice.paint_without_compositing && !given(kGpuBuffersOffVariable)) {
    // Painting on the CPU hands the window plain pictures; setting up GPU buffers for them
    // would start GL for nothing.
    choice.environment.push_back({std::string(kGpuBuffersOffVariable), "1"});
    // Without GPU buffers the page's process uses no GPU device; looking one up would only load
    // the GL driver into the window's process.
    if (!given(kGpuDeviceVariable)) {
      choice.environment.push_back({std::string(kGpuDeviceVariable), std::string(kNoGpuDevice)});
    }
  }
  return choice;
}

}  // namespace veltrane
