// The main window, made from the window definition.
#pragma once

#include <gtk/gtk.h>

#include "core/context.h"
#include "core/window_definition.h"

namespace veltrane {

// A new application window with every setting of `definition` that GTK can express (title,
// inner size, resizable, decorations, closable, focusable, fullscreen, maximized) and `icon`
// as its window icon. It is not shown yet; `icon` must outlive it.
GtkWindow* create_main_window(GtkApplication* application, const WindowDefinition& definition,
                              const WindowIcon& icon);

}  // namespace veltrane
