// What the window shows of the program's page, read back from the pixels GTK draws for the real
// web view: the orbit's nodes at known phases of their float, the page blurred behind a modal
// dialog, the orbit standing still when the system asks for reduced motion; and the rendering
// choice in effect for the window that draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "shell/rendering.h"
#include "shell/url_launcher.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

using nlohmann::json;
using testing::PageHarness;

// A picture of the web view as GTK draws it into the window, 8-bit B, G, R, A per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  int channel(int x, int y, int c) const { return bytes[(std::size_t(y) * width + x) * 4 + c]; }
};

// Saved as build/test-results/screenshots/shell/<name>.png when `name` is given.
Picture capture(WebKitWebView* view, const std::string& name = "") {
  GtkWidget* widget = GTK_WIDGET(view);
  Picture picture{
      gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), {}};
  // The view draws what its window shows into the picture, as GTK draws it into the window.
  auto surface = GRefPtr<cairo_surface_t>::adopt(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
  gtk_widget_draw(widget, GRefPtr<cairo_t>::adopt(cairo_create(surface.get())).get());
  cairo_surface_flush(surface.get());
  // ARGB32 in native byte order is B, G, R, A in memory on this little-endian machine.
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  picture.bytes.resize(std::size_t(picture.width) * picture.height * 4);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(data + std::size_t(y) * stride, std::size_t(picture.width) * 4,
                picture.bytes.begin() + std::size_t(y) * picture.width * 4);
  }
  if (!name.empty()) {
    // Kept beside the other tests' screenshots, for a person to look at.
    const std::string folder =
        std::string(VELTRANE_REPOSITORY_DIR) + "/build/test-results/screenshots/shell";
    g_mkdir_with_parents(folder.c_str(), 0755);
    cairo_surface_write_to_png(surface.get(), (folder + "/" + name + ".png").c_str());
  }
  return picture;
}

// Lets the page paint what it was just told to show and the window draw it.
void let_paint(PageHarness& page) {
  auto painted = page.call(
      "await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));"
      "await new Promise((resolve) => setTimeout(resolve, 150)); return 1;");
  ASSERT_TRUE(painted.has_value()) << painted.error();
  testing::spin_until([] { return false; }, 250);
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// How far (in pixels, up positive) the content of `box` in `before` lies moved in `after`.
int upward_shift(const Picture& before, const Picture& after, const Box& box) {
  int best_shift = 0;
  long best = std::numeric_limits<long>::max();
  for (int shift = -4; shift <= 12; ++shift) {
    long difference = 0;
    for (int y = box.y; y < box.y + box.height; ++y) {
      for (int x = box.x; x < box.x + box.width; ++x) {
        for (int c = 0; c < 3; ++c)
          difference += std::abs(before.channel(x, y, c) - after.channel(x, y - shift, c));
      }
    }
    if (difference < best) best = difference, best_shift = shift;
  }
  return best_shift;
}

// How many colour values differ between two pictures inside `box`, or outside it.
long differing_values(const Picture& first, const Picture& second, const Box& box, bool inside) {
  long changed = 0;
  for (int y = 0; y < first.height; ++y) {
    for (int x = 0; x < first.width; ++x) {
      if (box.contains(x, y) != inside) continue;
      for (int c = 0; c < 3; ++c) changed += first.channel(x, y, c) != second.channel(x, y, c);
    }
  }
  return changed;
}

// The picture once the page outside `moving` holds still: the last change drawn, the
// pictures decoded, a closed dialog's blur gone.
Picture settled_capture(PageHarness& page, const Box& moving, const std::string& name = "") {
  Picture last = capture(page.view());
  EXPECT_TRUE(testing::spin_until(
      [&] {
        let_paint(page);
        Picture next = capture(page.view());
        const bool same = differing_values(last, next, moving, /*inside=*/false) == 0;
        last = std::move(next);
        return same;
      },
      15000))
      << "the page outside the moving part never held still";
  return capture(page.view(), name);
}

// CSS ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), at progress `x`.
double ease_in_out(double x) {
  auto bezier = [](double t, double p1, double p2) {
    return 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;
  };
  double low = 0, high = 1;
  for (int i = 0; i < 60; ++i) {
    double middle = (low + high) / 2;
    (bezier(middle, 0.42, 0.58) < x ? low : high) = middle;
  }
  return bezier((low + high) / 2, 0, 1);
}

// The float the style rules describe: up 7px at the half of a 7 s cycle and back, ease-in-out.
double float_height(double seconds) {
  double phase = std::fmod(seconds, 7.0) / 3.5;
  return phase <= 1 ? 7 * ease_in_out(phase) : 7 * (1 - ease_in_out(phase - 1));
}

constexpr const char* kWaitForTranslation =
    "for (let i = 0; i < 200 && document.documentElement.classList.contains('i18n-pending'); i++)"
    "  await new Promise((resolve) => setTimeout(resolve, 25));";

class PagePainting : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<PageHarness>(assemble_embedded_file_set());
    // Wider than the 820px breakpoint, so that the orbit is drawn at its own size.
    gtk_widget_set_size_request(GTK_WIDGET(page_->view()), 1000, 700);
    ASSERT_TRUE(page_->load_page());
    auto ready = page_->call(std::string(kWaitForTranslation) +
                             "return {width: innerWidth, open: document.getElementById("
                             "'information-dialog').open};");
    ASSERT_TRUE(ready.has_value()) << ready.error();
    ASSERT_EQ(*ready, (json{{"width", 1000}, {"open", true}}));
  }

  void close_dialog() {
    auto closed = page_->call(
        "document.getElementById('information-start-button').click(); scrollTo(0, 0);"
        "return document.getElementById('information-dialog').open;");
    ASSERT_TRUE(closed.has_value()) << closed.error();
    ASSERT_EQ(*closed, false);
  }

  std::unique_ptr<PageHarness> page_;
};

TEST_F(PagePainting, OrbitNodesFloatSevenPixelsOnTheEaseInOutCurveAThirdOfACycleApart) {
  close_dialog();
  // The three float animations, held; `times` gives each its own current time in seconds.
  const std::string hold =
      "const nodes = ['.orbit-source', '.orbit-state', '.orbit-next'].map("
      "  (s) => document.querySelector(s));"
      "const animations = nodes.map((n) => n.getAnimations()[0]);"
      "animations.forEach((a, i) => { a.pause(); a.currentTime = times[i] * 1000; });";
  // Each node at the start of its own cycle: its delay undone.
  auto rest = page_->call("const times = [0, 7 - 2.3, 7 - 4.6];" + hold +
                          "return nodes.map((n) => { const r = n.getBoundingClientRect();"
                          "  return [r.x, r.y, r.width, r.height, "
                          "    animations[nodes.indexOf(n)].effect.getTiming().delay]; });");
  ASSERT_TRUE(rest.has_value()) << rest.error();
  ASSERT_EQ(rest->size(), 3u);
  EXPECT_EQ((*rest)[1][4], -2300);
  EXPECT_EQ((*rest)[2][4], -4600);
  let_paint(*page_);
  const Picture at_rest = capture(page_->view(), "orbit-at-rest");
  std::vector<Box> boxes;
  for (const json& rect : *rest) {
    // The middle of the node: its picture, clear of the rounded corners and the shadow.
    boxes.push_back({int(rect[0].get<double>()) + 12, int(rect[1].get<double>()) + 12,
                     int(rect[2].get<double>()) - 24, int(rect[3].get<double>()) - 24});
    ASSERT_GT(boxes.back().width, 20);
  }

  // Every node shares the page's clock; its delay sets its phase.
  const double delays[3] = {0, 2.3, 4.6};
  for (double time : {0.5, 1.0, 1.75, 2.6, 3.5, 4.4, 5.3, 6.2}) {
    auto held = page_->call("const times = [" + std::to_string(time) + ", " + std::to_string(time) +
                            ", " + std::to_string(time) + "];" + hold + "return 1;");
    ASSERT_TRUE(held.has_value()) << held.error();
    let_paint(*page_);
    char name[32];
    std::snprintf(name, sizeof name, "orbit-at-%.2fs", time);
    const Picture now = capture(page_->view(), name);
    for (int node = 0; node < 3; ++node) {
      const double expected = float_height(time + delays[node]);
      // Held at the nearest whole pixel of the curve.
      EXPECT_LE(std::abs(upward_shift(at_rest, now, boxes[node]) - expected), 0.5 + 1e-6)
          << "node " << node << " at " << time << " s, the curve is at " << expected << "px";
    }
  }
}

// High-frequency content of the picture outside `inside`: the sum of the differences between
// horizontally neighbouring pixels. A blur takes most of it away; a tint only scales it.
long sharpness_outside(const Picture& picture, const Box& inside) {
  long sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 1; x < picture.width; ++x) {
      if (inside.contains(x, y)) continue;
      for (int c = 0; c < 3; ++c)
        sum += std::abs(picture.channel(x, y, c) - picture.channel(x - 1, y, c));
    }
  }
  return sum;
}

TEST_F(PagePainting, PageBehindTheModalDialogIsBlurred) {
  auto rects = page_->call(
      "scrollTo(0, 0); return ['#information-dialog', '.veltrane-orbit'].map((s) => {"
      "  const r = document.querySelector(s).getBoundingClientRect();"
      "  return [r.x, r.y, r.width, r.height]; });");
  ASSERT_TRUE(rects.has_value()) << rects.error();
  auto box = [&](int index, int margin) {
    const json& r = (*rects)[index];
    return Box{int(r[0].get<double>()) - margin, int(r[1].get<double>()) - margin,
               int(r[2].get<double>()) + 2 * margin, int(r[3].get<double>()) + 2 * margin};
  };
  // The dialog and its soft shadow; the orbit, which floats on meanwhile.
  const Box dialog = box(0, 4), orbit = box(1, 12);
  const long behind =
      sharpness_outside(settled_capture(*page_, orbit, "backdrop-dialog-open"), dialog);
  close_dialog();
  const long open_page =
      sharpness_outside(settled_capture(*page_, orbit, "backdrop-dialog-closed"), dialog);
  ASSERT_GT(open_page, 0);
  // The backdrop's tint alone would leave about half (0.48) of it; the blur leaves about a fifth.
  EXPECT_LT(double(behind) / double(open_page), 0.25)
      << "behind the dialog " << behind << ", the open page " << open_page;
}

TEST(PageMotion, OrbitStandsStillOnlyWhenTheSystemAsksForReducedMotion) {
  testing::ensure_gtk();
  GtkSettings* settings = gtk_settings_get_default();
  // The toolkit's setting is the process's; it is given back whatever the test ends with.
  struct Restore {
    GtkSettings* settings;
    gboolean animations = TRUE;
    ~Restore() { g_object_set(settings, "gtk-enable-animations", animations, nullptr); }
  } restore{settings};
  g_object_get(settings, "gtk-enable-animations", &restore.animations, nullptr);
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    g_object_set(settings, "gtk-enable-animations", reduced ? FALSE : TRUE, nullptr);
    PageHarness page(assemble_embedded_file_set());
    gtk_widget_set_size_request(GTK_WIDGET(page.view()), 1000, 700);
    ASSERT_TRUE(page.load_page());
    auto orbit = page.call(std::string(kWaitForTranslation) +
                           "document.getElementById('information-start-button').click();"
                           "const r = document.querySelector('.veltrane-orbit')"
                           ".getBoundingClientRect();"
                           "return [matchMedia('(prefers-reduced-motion: reduce)').matches,"
                           "  r.x, r.y, r.width, r.height];");
    ASSERT_TRUE(orbit.has_value()) << orbit.error();
    ASSERT_EQ((*orbit)[0], reduced);
    const Box box{int((*orbit)[1].get<double>()), int((*orbit)[2].get<double>()),
                  int((*orbit)[3].get<double>()), int((*orbit)[4].get<double>())};
    const Picture first = settled_capture(page, box);
    // Over 1.5 s each node passes several whole pixels of its float.
    testing::spin_until([] { return false; }, 1500);
    const Picture second = capture(page.view());
    const long changed = differing_values(first, second, box, /*inside=*/true);
    if (reduced) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_GT(changed, 100);
    }
  }
}

TEST(RenderingChoice, WebViewPaintsWithoutCompositingExactlyWhenThereIsNoGpu) {
  testing::ensure_gtk();
  PageHarness page(testing::file_set_from({{"/index.html", "<p>still</p>"}}));
  WebKitSettings* settings = webkit_web_view_get_settings(page.view());
  const bool never = webkit_settings_get_hardware_acceleration_policy(settings) ==
                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  EXPECT_EQ(never,
            !gpu_render_node_available() && g_getenv("WEBKIT_FORCE_COMPOSITING_MODE") == nullptr);
}

TEST(RenderingChoice, TheChosenVariablesAreSetAndLeftOutOfWhatLinksOpen) {
  // Variables of the test's own, so that the toolkit already running here is not disturbed.
  g_setenv("VELTRANE_TEST_EMPTY", "", TRUE);
  g_unsetenv("VELTRANE_TEST_UNSET");
  RenderingChoice choice;
  choice.environment = {{"VELTRANE_TEST_EMPTY", "cairo"}, {"VELTRANE_TEST_UNSET", "1"}};
  apply_rendering_environment(choice);
  EXPECT_STREQ(g_getenv("VELTRANE_TEST_EMPTY"), "cairo");
  EXPECT_STREQ(g_getenv("VELTRANE_TEST_UNSET"), "1");
  const std::vector<std::string>& set = rendering_variables_set();
  for (const char* name : {"VELTRANE_TEST_EMPTY", "VELTRANE_TEST_UNSET"}) {
    EXPECT_EQ(std::count(set.begin(), set.end(), name), 1) << name;
  }

  g_setenv("VELTRANE_TEST_USERS", "kept", TRUE);
  auto context = handler_launch_context();
  GStrvPtr environment(g_app_launch_context_get_environment(context.get()));
  EXPECT_EQ(g_environ_getenv(environment.get(), "VELTRANE_TEST_EMPTY"), nullptr);
  EXPECT_EQ(g_environ_getenv(environment.get(), "VELTRANE_TEST_UNSET"), nullptr);
  EXPECT_STREQ(g_environ_getenv(environment.get(), "VELTRANE_TEST_USERS"), "kept");
  for (const char* name : {"VELTRANE_TEST_EMPTY", "VELTRANE_TEST_UNSET", "VELTRANE_TEST_USERS"}) {
    g_unsetenv(name);
  }
}

}  // namespace
}  // namespace veltrane
