// Build-time converter: decodes a PNG and writes its pixels as raw 8-bit RGBA, rows from the
// top, so the executable can carry the default window icon uncompressed.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: " << argv[0] << " <png> <width> <height> <output>\n";
    return 2;
  }
  const int width = std::stoi(argv[2]);
  const int height = std::stoi(argv[3]);
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!loaded) {
    std::cerr << "icon_rgba: " << argv[1] << ": " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  if (gdk_pixbuf_get_width(loaded) != width || gdk_pixbuf_get_height(loaded) != height) {
    std::cerr << "icon_rgba: " << argv[1] << " is " << gdk_pixbuf_get_width(loaded) << "x"
              << gdk_pixbuf_get_height(loaded) << ", expected " << width << "x" << height << "\n";
    g_object_unref(loaded);
    return 1;
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);  // a copy with 4 channels
  g_object_unref(loaded);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  std::string bytes;
  for (int row = 0; row < height; ++row) {
    bytes.append(reinterpret_cast<const char*>(pixels + row * stride), width * 4);
  }
  g_object_unref(rgba);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << bytes;
  return out ? 0 : 1;
}
