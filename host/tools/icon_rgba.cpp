// Build-time converter: decodes a PNG and writes its pixels as raw 8-bit RGBA, rows from the
// top, so the executable can carry the default window icon uncompressed.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "shell/glib_ptr.h"

using veltrane::GErrorPtr;
using veltrane::GRefPtr;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: " << argv[0] << " <png> <width> <height> <output>\n";
    return 2;
  }
  const int width = std::stoi(argv[2]);
  const int height = std::stoi(argv[3]);
  GErrorPtr error;
  auto loaded = GRefPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(argv[1], error.out()));
  if (!loaded) {
    std::cerr << "icon_rgba: " << argv[1] << ": " << error.message() << "\n";
    return 1;
  }
  if (gdk_pixbuf_get_width(loaded.get()) != width ||
      gdk_pixbuf_get_height(loaded.get()) != height) {
    std::cerr << "icon_rgba: " << argv[1] << " is " << gdk_pixbuf_get_width(loaded.get()) << "x"
              << gdk_pixbuf_get_height(loaded.get()) << ", expected " << width << "x" << height
              << "\n";
    return 1;
  }
  // A copy with 4 channels.
  auto rgba = GRefPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  std::string bytes;
  for (int row = 0; row < height; ++row) {
    bytes.append(reinterpret_cast<const char*>(pixels + row * stride), width * 4);
  }
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << bytes;
  return out ? 0 : 1;
}
