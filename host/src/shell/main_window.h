// The main window, made from the window definition.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "core/context.h"
#include "core/window_definition.h"

namespace veltrane {

// A new application window with every setting of `definition` that GTK can express (title,
// inner size, resizable, decorations, closable, focusable, fullscreen, maximized). Its icon is
// `icon_name` from the icon theme; where the theme has no such icon, the pixels of `icon`. It is
// not shown yet.
GtkWindow* create_main_window(GtkApplication* application, const WindowDefinition& definition,
                              const WindowIcon& icon, const std::string& icon_name);

}  // namespace veltrane
