// The application context: identity, window definition, policy, icon, scripts and failures.
#include "context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "fatal.h"
#include "shell/glib_ptr.h"
#include "test_support.h"

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;

// Builds the context once for the whole test binary from a set holding only "/index.html". Every
// test below reads this same const instance.
const ApplicationContext& context() {
  static const ApplicationContext built =
      build_application_context(testing::small_set({{"/index.html", "<html></html>"}}));
  return built;
}

// Identity and package information must agree. The package version is the parsed form of the
// identity's text version, so "1.0.0" must become {1, 0, 0} with both string parts empty.
TEST(ApplicationContext, IdentityAndPackageInformation) {
  EXPECT_EQ(context().identity().product_name, "Veltrane Desktop");
  EXPECT_EQ(context().identity().version, "1.0.0");
  EXPECT_EQ(context().identity().identifier, "com.holvenworks.veltrane");
  EXPECT_EQ(context().package_info().product_name, "Veltrane Desktop");
  EXPECT_EQ(context().package_info().package_name, "veltrane-desktop");
  EXPECT_EQ(context().package_info().version, (SemanticVersion{1, 0, 0, "", ""}));
  // Comparing through parse_semantic_version ties the two fields together. The dereference assumes
  // the identity's version text parses.
  EXPECT_EQ(context().package_info().version,
            *parse_semantic_version(context().identity().version));
}

TEST(ApplicationContext, PackageJsonCarriesTheProgramsVersion) {
  // The version is written once, in the build; the page tests' package.json must agree.
  const auto package = nlohmann::json::parse(testing::read_file(VELTRANE_PACKAGE_JSON));
  // at() throws when the key is missing, which fails the test. A numeric "version" compares
  // unequal to the string and fails too.
  EXPECT_EQ(package.at("version"), context().identity().version);
  EXPECT_EQ(package.at("name"), context().package_info().package_name);
}

// Checks every field of the single window definition. Boolean and enum fields go in one table and
// unset optionals in another, so each failure names its field.
TEST(ApplicationContext, TheOneWindowHasEverySetting) {
  const WindowDefinition& w = context().window();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create_at_start);
  EXPECT_EQ(w.start_page, "index.html");
  EXPECT_EQ(w.title, "Veltrane Desktop");
  EXPECT_EQ(w.inner_size, (LogicalSize{800, 600}));
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.position.has_value());
  // Each entry stores whether the field holds its expected value, not the value itself. That is
  // why the loop below needs only EXPECT_TRUE.
  const std::pair<const char*, bool> on_off[] = {
      {"file drop handling", w.file_drop_handling == true},
      {"resizable", w.resizable == true},
      {"maximizable", w.maximizable == true},
      {"minimizable", w.minimizable == true},
      {"closable", w.closable == true},
      {"fullscreen", w.fullscreen == false},
      {"focus", w.focus_when_created == true},
      {"focusable", w.focusable == true},
      {"transparent", w.transparent == false},
      {"maximized", w.maximized == false},
      {"visible", w.visible == true},
      {"decorations", w.decorations == true},
      {"always below", w.always_below == false},
      {"always above", w.always_above == false},
      {"all workspaces", w.visible_on_all_workspaces == false},
      {"content protected", w.content_protected == false},
      {"hidden from taskbar", w.hidden_from_taskbar == false},
      {"hidden title", w.hidden_title == false},
      {"accept first mouse", w.accept_first_mouse == false},
      {"shadow", w.shadow == true},
      {"private browsing", w.private_browsing == false},
      {"zoom hotkeys", w.zoom_hotkeys == false},
      {"browser extensions", w.browser_extensions == false},
      {"secure origin scheme", w.secure_origin_scheme == false},
      {"scripts disabled", w.scripts_disabled == false},
      {"link previews", w.link_previews == true},
      {"no input accessory view", w.no_input_accessory_view == false},
      {"form autofill", w.form_autofill == true},
      {"title bar style", w.title_bar_style == TitleBarStyle::kVisible},
      {"scroll bar style", w.scroll_bar_style == ScrollBarStyle::kDefault},
  };
  // Streaming the name makes a failing row identify itself. Otherwise every failing row would
  // print the same message.
  for (const auto& [name, holds] : on_off) EXPECT_TRUE(holds) << name;
  // These entries hold has_value(), so each must be false, meaning the field is left unset.
  const std::pair<const char*, bool> none[] = {
      {"user agent", w.user_agent.has_value()},
      {"minimum size", w.min_inner_size.has_value()},
      {"maximum size", w.max_inner_size.has_value()},
      {"keep inside monitor", w.keep_inside_monitor.has_value()},
      {"window class", w.window_class_name.has_value()},
      {"theme", w.theme.has_value()},
      {"buttons position", w.window_buttons_position.has_value()},
      {"tabbing identifier", w.tabbing_identifier.has_value()},
      {"browser arguments", w.browser_arguments.has_value()},
      {"effects", w.window_effects.has_value()},
      {"parent", w.parent.has_value()},
      {"proxy", w.proxy_url.has_value()},
      {"devtools", w.devtools.has_value()},
      {"background colour", w.background_color.has_value()},
      {"background throttling", w.background_throttling.has_value()},
      {"data folder", w.data_folder.has_value()},
      {"data store", w.data_store_identifier.has_value()},
      {"activity", w.activity_name.has_value()},
      {"creating activity", w.created_by_activity_name.has_value()},
      {"requesting scene", w.requested_by_scene_identifier.has_value()},
  };
  for (const auto& [name, present] : none) EXPECT_FALSE(present) << name;
}

// Security defaults: no content security policy, no isolation layer, no frozen prototypes and no
// local file protocols. ElementsAre also fixes the order of the packaging icons.
TEST(ApplicationContext, ConfigurationAndPolicy) {
  const Configuration& c = context().configuration();
  EXPECT_FALSE(context().security().content_security_policy.has_value());
  EXPECT_FALSE(context().security().isolation_layer);
  EXPECT_FALSE(context().security().freeze_prototypes);
  EXPECT_TRUE(context().security().local_file_protocols.empty());
  EXPECT_TRUE(c.global_bridge);
  EXPECT_EQ(c.interface_location, "../src");
  EXPECT_THAT(c.packaging_icons,
              ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"));
  // nlohmann::json compares types as well as contents, so a null or an empty array here would
  // fail.
  EXPECT_EQ(c.service_settings, nlohmann::json::object());
}

// The default icon is packed RGBA, 32 × 32 pixels × 4 bytes = 4096 bytes, in row-major order with
// no row padding.
TEST(ApplicationContext, DefaultIconIsThe32PixelPictureAsRgba) {
  const WindowIcon& icon = context().default_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // This is an ASSERT because the loop below reads up to byte 4095. A shorter buffer would be read
  // past its end.
  ASSERT_EQ(icon.rgba.size(), 4096u);

  // Decodes the same PNG independently with GdkPixbuf so the icon's bytes can be checked pixel by
  // pixel.
  GErrorPtr error;
  auto png = GRefPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file(VELTRANE_ICON_DIR "/32x32.png", error.out()));
  ASSERT_TRUE(png) << error.message();
  ASSERT_EQ(gdk_pixbuf_get_width(png.get()), 32);
  const bool alpha = gdk_pixbuf_get_has_alpha(png.get());
  const int channels = gdk_pixbuf_get_n_channels(png.get());
  // GdkPixbuf rows may be padded, so PNG rows are addressed by rowstride, while the icon buffer is
  // packed at 32 × 4 = 128 bytes per row.
  const int stride = gdk_pixbuf_get_rowstride(png.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(png.get());
  int differences = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // For example, pixel x=2, y=1 with 3 channels and a stride of 96 starts at 96 + 6 = 102 in
      // the PNG, but at (32 + 2) × 4 = 136 in the icon.
      const guchar* p = pixels + y * stride + x * channels;
      const std::uint8_t* q = icon.rgba.data() + (y * 32 + x) * 4;
      // A PNG without an alpha channel must come out fully opaque, with alpha 255.
      const int expected_alpha = alpha ? p[3] : 255;
      // Counts mismatching pixels instead of asserting each one, so a bad icon produces one
      // failure rather than up to 1024.
      if (q[0] != p[0] || q[1] != p[1] || q[2] != p[2] || q[3] != expected_alpha) ++differences;
    }
  }
  EXPECT_EQ(differences, 0);
}

// The bridge scripts must come in this fixed order, and each must equal its file on disk byte for
// byte.
TEST(ApplicationContext, BridgeScriptsAreTheFourFilesInOrder) {
  const char* names[] = {"core.js", "dialog.js", "fs.js", "opener.js"};
  ASSERT_EQ(context().bridge_scripts().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(context().bridge_scripts()[i],
              testing::read_file(std::string(VELTRANE_BRIDGE_DIR) + "/" + names[i]))
        << names[i];
  }
}

TEST(ApplicationContext, CarriesTheFilesAndTheAuthority) {
  // A granted file-system write from the local "main" window must pass. The two counts pin the
  // size of the permission table and of the catalogue, so adding or removing an entry breaks this
  // test.
  EXPECT_EQ(context().files().lookup("/index.html"), "<html></html>");
  EXPECT_TRUE(
      context().authority().check("plugin:fs|write_text_file", "main", "main", OriginKind::kLocal));
  EXPECT_EQ(context().authority().table().allowed_commands.size(), 107u);
  EXPECT_EQ(context().authority().catalogue().components().size(), 13u);
}

// Names the thread so that the "thread '…'" part of the fatal message is predictable.
// "ctx-builder" fits within the 16-byte pthread name limit.
void build_on_named_thread(std::string_view version, std::string_view pattern) {
  pthread_setname_np(pthread_self(), "ctx-builder");
  // The result is discarded. Only the process exit and its message matter to the death test.
  build_application_context(testing::small_set({}), ContextSource{version, pattern});
}

// EXPECT_EXIT runs the call in a child process and matches stderr against a regex. Both a bad
// version and a bad glob pattern must report the same fixed location, src/lib:22:14, not the
// caller's.
TEST(ApplicationContextDeathTest, ABadVersionOrPatternIsFatalAtTheFixedLocation) {
  EXPECT_EXIT(build_on_named_thread("1.0", "main"), ExitedWithCode(101),
              "thread 'ctx-builder' failed at src/lib:22:14:\ninvalid semantic version \"1.0\"");
  EXPECT_EXIT(build_on_named_thread("1.0.0", "[main"), ExitedWithCode(101),
              "thread 'ctx-builder' failed at src/lib:22:14:\nunclosed character class");
}

// The reported location is the caller's, with any line and column numbers accepted, so edits above
// this test do not break it.
TEST(FatalFailureDeathTest, ReportsTheSourceLocation) {
  EXPECT_EXIT(fatal_failure("it broke"), ExitedWithCode(101),
              "failed at .*context_test.cpp:[0-9]+:[0-9]+:\nit broke\n");
}

// The ^ anchor and the relative path require the file to be named from the repository root; an
// absolute build path would not match. Any thread name is accepted.
TEST(FatalFailureDeathTest, NamesTheSourceFileByItsPathInTheRepository) {
  EXPECT_EXIT(fatal_failure("it broke"), ExitedWithCode(101),
              "^thread '[^']*' failed at host/tests/core/context_test.cpp:[0-9]+:[0-9]+:\n");
}

}  // namespace
}  // namespace veltrane
