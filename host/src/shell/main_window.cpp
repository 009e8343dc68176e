#include "shell/main_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <cmath>
#include <vector>

namespace veltrane {
namespace {

// GTK 4 takes window icons only by name from the icon theme; the installed program finds its
// own there. Where the theme lacks it (a program run from its build folder) the window manager
// of X11 still gets the compiled-in picture through _NET_WM_ICON.
void set_x11_icon(GtkWidget* widget, gpointer data) {
  const auto* icon = static_cast<const WindowIcon*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  const char* icon_name = gtk_window_get_icon_name(GTK_WINDOW(widget));
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
  if (icon_name != nullptr && gtk_icon_theme_has_icon(theme, icon_name)) return;
  if (icon->rgba.size() < std::size_t{icon->width} * icon->height * 4) return;
  std::vector<unsigned long> property;  // format 32 means C long on the wire
  property.reserve(2 + std::size_t{icon->width} * icon->height);
  property.push_back(icon->width);
  property.push_back(icon->height);
  for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
    unsigned long r = icon->rgba[i], g = icon->rgba[i + 1], b = icon->rgba[i + 2],
                  a = icon->rgba[i + 3];
    property.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  XChangeProperty(display, gdk_x11_surface_get_xid(surface), net_wm_icon, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(property.data()),
                  static_cast<int>(property.size()));
}

}  // namespace

GtkWindow* create_main_window(GtkApplication* application, const WindowDefinition& definition,
                              const WindowIcon& icon, const std::string& icon_name) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_icon_name(window, icon_name.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(definition.inner_size.width)),
                              static_cast<int>(std::lround(definition.inner_size.height)));
  if (definition.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(window),
                                static_cast<int>(std::lround(definition.min_inner_size->width)),
                                static_cast<int>(std::lround(definition.min_inner_size->height)));
  }
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_widget_set_focusable(GTK_WIDGET(window), definition.focusable);
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);
  g_signal_connect(window, "realize", G_CALLBACK(set_x11_icon), const_cast<WindowIcon*>(&icon));
  return window;
}

}  // namespace veltrane
