// The rendering choice for this machine (core/rendering_choice.h), and its two halves: the
// toolkit's renderer, set before GTK starts, and the web view's painting policy.
#pragma once

#include <webkit/webkit.h>

#include "core/rendering_choice.h"

namespace veltrane {

// A GPU the toolkit and the web view can draw with: a DRM render node this process may open.
bool gpu_render_node_available();

// The choice from the render nodes and the process's environment.
RenderingChoice rendering_for_this_machine();

// Names the chosen toolkit renderer in the environment, unless one is named there already, and
// keeps frame memory when the choice says so. Runs before GTK starts, while the main thread is
// the only one.
void apply_toolkit_renderer(const RenderingChoice& choice);

// Paints without accelerated compositing when the choice says so; otherwise leaves the web
// view's default.
void apply_painting_policy(WebKitSettings* settings, const RenderingChoice& choice);

}  // namespace veltrane
