// The rendering choice for this machine (core/rendering_choice.h), and its two halves: the
// environment, set before GTK starts, and the web view's painting policy.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/rendering_choice.h"

namespace veltrane {

// A GPU the toolkit and the web view can draw with: a DRM render node this process may open.
bool gpu_render_node_available();

// The choice from the render nodes and the process's environment.
RenderingChoice rendering_for_this_machine();

// Sets the choice's variables in the environment. Runs before GTK starts, while the main thread
// is the only one.
void apply_rendering_environment(const RenderingChoice& choice);

// The variables set so far by apply_rendering_environment: they are the program's own, and
// programs it starts (the browser a link opens in) get the environment the user gave instead.
const std::vector<std::string>& rendering_variables_set();

// Paints without accelerated compositing when the choice says so; otherwise leaves the web
// view's default.
void apply_painting_policy(WebKitSettings* settings, const RenderingChoice& choice);

}  // namespace veltrane
