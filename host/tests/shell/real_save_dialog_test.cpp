// The program's GTK save dialog, driven from outside with xdotool as a user would, then the
// text written through the bridge to the path it returned.
#include <gtest/gtest.h>

#include "shell/save_dialog.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

using nlohmann::json;
using testing::PageHarness;
using testing::TempFolder;

// Waits for the dialog, selects the name box's text, types `path` and confirms.
void answer_dialog_with(const std::string& path) {
  std::string script = std::string("id=$(xdotool search --sync --onlyvisible --name '^") +
                       kSaveDialogTitle +
                       "$' | head -n1) && xdotool windowfocus --sync \"$id\" && sleep 0.6 && "
                       "xdotool key --delay 80 ctrl+a && xdotool type --delay 20 '" +
                       path + "' && sleep 0.3 && xdotool key Return";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  GErrorPtr error;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                            nullptr, nullptr, nullptr, error.out()))
      << error.message();
}

TEST(RealSaveDialog, TheChosenPathComesBackAndTheTextLandsThere) {
  if (!GCharPtr(g_find_program_in_path("xdotool"))) GTEST_SKIP() << "xdotool is not installed";
  PageHarness page(testing::file_set_from({{"/index.html", "<!doctype html><p>save</p>"}}),
                   std::nullopt, /*real_save_dialog=*/true);
  ASSERT_TRUE(page.load_page());
  TempFolder folder;
  std::string target = folder.file("chosen by the user.xml");
  answer_dialog_with(target);
  auto saved = page.call(R"(
      const path = await hostBridge.requestSavePath(
          {defaultPath: 'veltrane-ready.xml', filters: [{name: 'XML', extensions: ['xml']}]});
      await hostBridge.writeTextToPath(path, '<veltrane_resume>ñ</veltrane_resume>');
      return path;)",
                         60000);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, json(target));
  EXPECT_EQ(testing::read_file(target), "<veltrane_resume>ñ</veltrane_resume>");
}

}  // namespace
}  // namespace veltrane
