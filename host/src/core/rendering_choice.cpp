#include "rendering_choice.h"

namespace veltrane {

RenderingChoice choose_rendering(bool gpu_available, const EnvironmentLookup& environment) {
  RenderingChoice choice;
  // The user's own cairo draws each frame on the CPU, GPU or not.
  choice.keep_frame_memory = environment(kToolkitRendererVariable) == "cairo";
  if (gpu_available) return choice;
  // An empty value names nothing, as the toolkit and the web view read it.
  auto given = [&](std::string_view name) {
    std::optional<std::string> value = environment(name);
    return value.has_value() && !value->empty();
  };
  auto set = [&](std::string_view name, std::string value) {
    choice.environment.push_back({std::string(name), std::move(value)});
  };
  const bool cairo_chosen = !given(kToolkitRendererVariable);
  if (cairo_chosen) {
    set(kToolkitRendererVariable, "cairo");
    // Nothing in the window draws with GL then, and starting it (the software rasteriser, the
    // compiler it loads) only delays the first frame.
    if (!given(kToolkitDebugVariable)) set(kToolkitDebugVariable, "gl-disable");
  }
  choice.keep_frame_memory = choice.keep_frame_memory || cairo_chosen;
  choice.paint_without_compositing = !given(kForceCompositingVariable);
  if (choice.paint_without_compositing && !given(kGpuBuffersOffVariable)) {
    // Painting on the CPU hands the window plain pictures; setting up GPU buffers for them
    // would start GL in the window for nothing.
    set(kGpuBuffersOffVariable, "1");
  }
  return choice;
}

}  // namespace veltrane
