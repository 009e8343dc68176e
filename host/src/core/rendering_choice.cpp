#include "rendering_choice.h"

namespace veltrane {

RenderingChoice choose_rendering(bool gpu_available, const EnvironmentLookup& environment) {
  RenderingChoice choice;
  if (gpu_available) return choice;
  auto given = [&](std::string_view name) {
    std::optional<std::string> value = environment(name);
    return value.has_value() && !value->empty();
  };
  if (!given(kToolkitRendererVariable)) choice.toolkit_renderer = "cairo";
  choice.keep_frame_memory =
      choice.toolkit_renderer.has_value() || environment(kToolkitRendererVariable) == "cairo";
  choice.paint_without_compositing = !given(kForceCompositingVariable);
  return choice;
}

}  // namespace veltrane
