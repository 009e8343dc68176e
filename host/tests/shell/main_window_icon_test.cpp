// The main window's icon: the application identifier in the icon theme, and on X11 the
// compiled-in picture where the theme has no icon of that name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/gobject_ptr.h"
#include "shell/main_window.h"
#include "shell_harness.h"

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace veltrane {
namespace {

using testing::TempFolder;

// The _NET_WM_ICON property of the realized `window`: width, height, pixels, ... Xlib hands
// 32-bit items over as C longs, sign-extended, so each is cut back to its 32 bits.
std::vector<unsigned long> net_wm_icon(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, gdk_x11_surface_get_xid(surface),
                     XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                     &type, &format, &count, &remaining, &data);
  std::vector<unsigned long> values;
  if (data != nullptr && format == 32) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xffffffffUL);
  }
  if (data != nullptr) XFree(data);
  return values;
}

class MainWindowIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_gtk();
    context_ = std::make_unique<ApplicationContext>(
        build_application_context(testing::file_set_from({{"/index.html", "x"}})));
    application_ = GObjectPtr<GtkApplication>::adopt(
        gtk_application_new("com.holvenworks.veltrane.icontest", G_APPLICATION_NON_UNIQUE));
    ASSERT_TRUE(g_application_register(G_APPLICATION(application_.get()), nullptr, nullptr));
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(window_);
  }
  GtkWindow* realized_window(const std::string& icon_name) {
    window_ = create_main_window(application_.get(), context_->window(), context_->default_icon(),
                                 icon_name);
    gtk_widget_realize(GTK_WIDGET(window_));
    return window_;
  }

  std::unique_ptr<ApplicationContext> context_;
  GObjectPtr<GtkApplication> application_;
  GtkWindow* window_ = nullptr;
};

TEST_F(MainWindowIcon, IsTheApplicationIdentifierFromTheIconTheme) {
  GtkWindow* window = realized_window(context_->identity().identifier);
  ASSERT_NE(gtk_window_get_icon_name(window), nullptr);
  EXPECT_STREQ(gtk_window_get_icon_name(window), "com.holvenworks.veltrane");
}

TEST_F(MainWindowIcon, FallsBackToTheCompiledInPictureOnX11WhenTheThemeLacksIt) {
  GtkWindow* window = realized_window("com.holvenworks.veltrane.not-in-any-theme");
  const WindowIcon& icon = context_->default_icon();
  std::vector<unsigned long> expected = {icon.width, icon.height};
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2],
                        a = icon.rgba[i + 3];
    expected.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  EXPECT_EQ(net_wm_icon(window), expected);
}

TEST_F(MainWindowIcon, LeavesTheThemedPicturesToGtkWhenTheThemeHasIt) {
  // An icon folder of this test's own, laid out as the install lays out the hicolor theme,
  // holding the 48-pixel picture under a name of the test's own.
  TempFolder folder;
  const std::string name = "com.holvenworks.veltrane.icontest";
  std::filesystem::create_directories(folder.file("hicolor/48x48/apps"));
  std::filesystem::copy_file(std::string(VELTRANE_REPOSITORY_DIR) + "/host/icons/48x48.png",
                             folder.file("hicolor/48x48/apps/" + name + ".png"));
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  // The theme is the display's, shared by later tests: its search path goes back as it was.
  struct RestoredSearchPath {
    GtkIconTheme* theme;
    char** path;
    ~RestoredSearchPath() {
      gtk_icon_theme_set_search_path(theme, path);
      g_strfreev(path);
    }
  } restored{theme, gtk_icon_theme_get_search_path(theme)};
  gtk_icon_theme_add_search_path(theme, folder.path().c_str());
  ASSERT_TRUE(gtk_icon_theme_has_icon(theme, name.c_str()));

  // The property holds one picture after another: width, height, width * height pixels.
  const std::vector<unsigned long> property = net_wm_icon(realized_window(name));
  std::vector<unsigned long> widths;
  for (std::size_t at = 0; at + 1 < property.size(); at += 2 + property[at] * property[at + 1]) {
    widths.push_back(property[at]);
  }
  // GTK wrote the themed 48-pixel picture, and the compiled-in 32-pixel one did not replace it.
  EXPECT_NE(std::ranges::find(widths, 48ul), widths.end()) << ::testing::PrintToString(widths);
  EXPECT_NE(widths, (std::vector<unsigned long>{32}));
}

}  // namespace
}  // namespace veltrane
