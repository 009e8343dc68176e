#include "shell/main_window.h"

#include <cmath>

#include "shell/glib_ptr.h"

namespace veltrane {
namespace {

// The compiled-in picture as a pixbuf that owns a copy of its pixels.
GRefPtr<GdkPixbuf> icon_picture(const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
    return {};
  }
  auto pixels = GRefPtr<GBytes>::adopt(
      g_bytes_new(icon.rgba.data(), std::size_t{icon.width} * icon.height * 4));
  // The picture holds a reference of its own to the pixels.
  return GRefPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, /*has_alpha=*/TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
}

}  // namespace

GtkWindow* create_main_window(GtkApplication* application, const WindowDefinition& definition,
                              const WindowIcon& icon, const std::string& icon_name) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window, definition.title.c_str());
  // The installed program finds its pictures in the icon theme under the application
  // identifier. Where the theme lacks them (a program run from its build folder) the window
  // carries the compiled-in picture instead, which GTK hands to an X11 window manager.
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon_name.c_str())) {
    gtk_window_set_icon_name(window, icon_name.c_str());
  } else if (auto picture = icon_picture(icon)) {
    gtk_window_set_icon(window, picture.get());
  }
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
  gtk_window_set_accept_focus(window, definition.focusable);
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);
  return window;
}

}  // namespace veltrane
