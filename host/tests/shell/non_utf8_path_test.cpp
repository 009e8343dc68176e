// A chosen path whose bytes are not UTF-8 is saved to, through the real page and writer.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "shell_harness.h"

namespace veltrane {
namespace {

TEST(NonUtf8Path, TheFileLandsAtTheDialogsExactBytes) {
  testing::PageHarness page(testing::file_set_from({{"/index.html", "<!doctype html><p>x</p>"}}));
  ASSERT_TRUE(page.load_page());
  testing::TempFolder temp;
  const std::string folder = temp.file("Se\xf1or");  // a Latin-1 folder name
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  const std::string chosen = folder + "/veltrane-ready.xml";
  page.save_dialog.answer = chosen;
  auto saved = page.call(R"JS(
      const path = await hostBridge.requestSavePath({defaultPath: 'veltrane-ready.xml'});
      await hostBridge.writeTextToPath(path, '<veltrane_resume version="1.0"/>');
      return path;)JS");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, nlohmann::json(temp.file("Se\xef\xbf\xbdor/veltrane-ready.xml")));
  EXPECT_EQ(testing::read_file(chosen), "<veltrane_resume version=\"1.0\"/>");
}

}  // namespace
}  // namespace veltrane
