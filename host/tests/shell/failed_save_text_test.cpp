// A failed write into a folder whose name is not UTF-8 rejects the page's promise with the
// writer's error text, its path as the page was given it, through the real page and writer.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "lib.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

using nlohmann::json;

struct FailedSave {
  const char* condition;
  // Makes the folder "Se\xf1or" (Latin-1) ready for the failure; gives the file to choose.
  std::function<std::string(const std::string& folder)> prepare;
  // What the page writes, as a script expression: a long text is made in the page, since a
  // long script would pass to the web process through memory that the size limit also bounds.
  const char* text;
  bool low_size_limit = false;
  const char* error_start;   // the writer's text up to the path
  const char* system_error;  // part of the system's error after the path
};

TEST(FailedSaveText, AWriteThatFailsInAFolderNamedInLatin1RejectsWithItsErrorText) {
  const std::vector<FailedSave> cases = {
      {"the folder does not exist", [](const std::string& folder) { return folder + "/x.xml"; },
       "'<veltrane_resume/>'", false, "failed to open file at path: ", "No such file or directory"},
      {"the name is a folder's",
       [](const std::string& folder) {
         EXPECT_EQ(g_mkdir_with_parents((folder + "/x.xml").c_str(), 0700), 0);
         return folder + "/x.xml";
       },
       "'<veltrane_resume/>'", false, "failed to open file at path: ", "directory"},
      {"the file-size limit stops the write",
       [](const std::string& folder) {
         EXPECT_EQ(g_mkdir(folder.c_str(), 0700), 0);
         return folder + "/x.xml";
       },
       "'n'.repeat(256 * 1024)", true, "failed to write bytes to file at path: ", "File too large"},
  };
  // Over the file-size limit a write fails with EFBIG instead of ending the process.
  handle_file_size_signal();
  testing::PageHarness page(testing::file_set_from({{"/index.html", "<!doctype html><p>x</p>"}}));
  ASSERT_TRUE(page.load_page());
  for (const FailedSave& save : cases) {
    SCOPED_TRACE(save.condition);
    testing::TempFolder temp;
    const std::string chosen = save.prepare(temp.file("Se\xf1or"));
    page.save_dialog.answer = chosen;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (save.low_size_limit) {
      rlimit low = saved;
      low.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &low);
    }
    auto outcome = page.call(std::string(R"JS(
        const path = await hostBridge.requestSavePath({defaultPath: 'x.xml'});
        try {
          await hostBridge.writeTextToPath(path, )JS") +
                             save.text + R"JS();
          return {path, saved: true};
        } catch (error) {
          return {path, error: error.message};
        })JS");
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // The page's path: each byte that is not UTF-8 became U+FFFD.
    const std::string shown = (*outcome)["path"].get<std::string>();
    EXPECT_EQ(shown, temp.file("Se\xef\xbf\xbdor/x.xml"));
    ASSERT_TRUE(outcome->contains("error"))
        << "the failed write was answered as a save: " << outcome->dump();
    const std::string error = (*outcome)["error"].get<std::string>();
    EXPECT_TRUE(error.starts_with(std::string(save.error_start) + shown + " with error: "))
        << error;
    EXPECT_NE(error.find(save.system_error), std::string::npos) << error;
    EXPECT_TRUE(g_utf8_validate(error.data(), static_cast<gssize>(error.size()), nullptr));
  }
}

}  // namespace
}  // namespace veltrane
