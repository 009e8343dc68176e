// The main window's icon: the application identifier in the icon theme, and the compiled-in
// picture where the theme has no icon of that name, which reaches an X11 window manager too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/glib_ptr.h"
#include "shell/main_window.h"
#include "shell_harness.h"

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace veltrane {
namespace {

using testing::TempFolder;

// The _NET_WM_ICON property of the realized `window`: width, height, pixels, ... Xlib hands
// 32-bit items over as C longs, sign-extended, so each is cut back to its 32 bits.
std::vector<unsigned long> net_wm_icon(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(surface));
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, gdk_x11_window_get_xid(surface),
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
    application_ = GRefPtr<GtkApplication>::adopt(
        gtk_application_new("com.holvenworks.veltrane.icontest", G_APPLICATION_NON_UNIQUE));
    ASSERT_TRUE(g_application_register(G_APPLICATION(application_.get()), nullptr, nullptr));
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  }
  // The window as a user gets it: shown and mapped by the window manager's display.
  GtkWindow* shown_window(const std::string& icon_name) {
    window_ = create_main_window(application_.get(), context_->window(), context_->default_icon(),
                                 icon_name);
    gtk_window_present(window_);
    EXPECT_TRUE(testing::spin_until([this] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
    return window_;
  }

  std::unique_ptr<ApplicationContext> context_;
  GRefPtr<GtkApplication> application_;
  GtkWindow* window_ = nullptr;
};

// The pixels of `icon` in the order _NET_WM_ICON holds them: width, height, then ARGB.
std::vector<unsigned long> property_of(const WindowIcon& icon) {
  std::vector<unsigned long> values = {icon.width, icon.height};
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2],
                        a = icon.rgba[i + 3];
    values.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  return values;
}

TEST_F(MainWindowIcon, FallsBackToTheCompiledInPictureWhenTheThemeLacksIt) {
  GtkWindow* window = shown_window("com.holvenworks.veltrane.not-in-any-theme");
  EXPECT_EQ(gtk_window_get_icon_name(window), nullptr);
  ASSERT_NE(gtk_window_get_icon(window), nullptr);
  EXPECT_EQ(net_wm_icon(window), property_of(context_->default_icon()));
}

TEST_F(MainWindowIcon, IsTheApplicationIdentifierFromTheThemeWhenTheThemeHasIt) {
  // An icon folder of this test's own, laid out as the install lays out the hicolor theme,
  // holding the 48-pixel picture under a name of the test's own.
  TempFolder folder;
  const std::string name = "com.holvenworks.veltrane.icontest";
  std::filesystem::create_directories(folder.file("hicolor/48x48/apps"));
  std::filesystem::copy_file(std::string(VELTRANE_REPOSITORY_DIR) + "/host/icons/48x48.png",
                             folder.file("hicolor/48x48/apps/" + name + ".png"));
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  // The theme is the screen's, shared by later tests: its search path goes back as it was.
  struct RestoredSearchPath {
    GtkIconTheme* theme;
    GStrvPtr path;
    int count = 0;
    ~RestoredSearchPath() {
      gtk_icon_theme_set_search_path(theme, const_cast<const char**>(path.get()), count);
    }
  } restored{theme, {}};
  gtk_icon_theme_get_search_path(theme, restored.path.out(), &restored.count);
  gtk_icon_theme_append_search_path(theme, folder.path().c_str());
  ASSERT_TRUE(gtk_icon_theme_has_icon(theme, name.c_str()));

  GtkWindow* window = shown_window(name);
  ASSERT_NE(gtk_window_get_icon_name(window), nullptr);
  EXPECT_EQ(std::string(gtk_window_get_icon_name(window)), name);
  // The property holds one picture after another: width, height, width * height pixels.
  const std::vector<unsigned long> property = net_wm_icon(window);
  std::vector<unsigned long> widths;
  for (std::size_t at = 0; at + 1 < property.size(); at += 2 + property[at] * property[at + 1]) {
    widths.push_back(property[at]);
  }
  // GTK wrote the themed 48-pixel picture, and the compiled-in 32-pixel one did not replace it.
  EXPECT_NE(std::ranges::find(widths, 48ul), widths.end()) << ::testing::PrintToString(widths);
  EXPECT_NE(property, property_of(context_->default_icon()));
}

}  // namespace
}  // namespace veltrane
