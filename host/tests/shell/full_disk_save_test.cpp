// Saves through the real page and writer onto a full small file system (a 64 KiB tmpfs): the
// page hears the failure, and the folder holds what it held before, no part of the new text.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "shell_harness.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// A tmpfs of `bytes` mounted on a new folder for the life of the object, where the process may
// mount (root, in a namespace that allows it).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t bytes) : path_(temp_.file("small")) {
    fs::create_directory(path_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("veltrane-test", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) {
      found[entry.path().filename().string()] = testing::read_file(entry.path().string());
    }
    return found;
  }

 private:
  testing::TempFolder temp_;
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

TEST(FullDiskSave, AFailedSaveLeavesTheFolderAsItWas) {
  SmallFileSystem disk(64 * 1024);
  if (!disk.mounted()) {
    GTEST_SKIP() << "a 64 KiB tmpfs is needed to fill a disk, and mounting one failed ("
                 << disk.error() << "); it needs root where mounting is allowed";
  }
  testing::PageHarness page(testing::file_set_from({{"/index.html", "<!doctype html><p>x</p>"}}));
  ASSERT_TRUE(page.load_page());
  const std::string earlier = "<veltrane_resume>the earlier document</veltrane_resume>";
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;  // besides the filler that leaves 8 KiB free
    const char* text;                           // a script expression
  };
  const std::vector<Case> cases = {
      {"a new file", {}, "'n'.repeat(5001) + 'm'.repeat(5001)"},
      {"an existing file", {{"resume.xml", earlier}}, "'n'.repeat(10002)"},
      {"more than the whole disk", {{"resume.xml", earlier}}, "'n'.repeat(256 * 1024)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(disk.file(""))) fs::remove(entry.path());
    for (const auto& [name, text] : c.before) testing::write_file(disk.file(name), text);
    // Fills the disk up to its last 8 KiB: two pages, fewer than the new text needs.
    std::map<std::string, std::string> expected = c.before;
    const std::string filler(64 * 1024 - 4096 * (c.before.size() + 2), 'f');
    testing::write_file(disk.file("filler"), filler);
    expected["filler"] = filler;
    ASSERT_EQ(disk.contents(), expected);
    page.save_dialog.answer = disk.file("resume.xml");
    auto outcome = page.call(std::string(R"JS(
        const path = await hostBridge.requestSavePath({defaultPath: 'resume.xml'});
        try {
          await hostBridge.writeTextToPath(path, )JS") +
                             c.text + R"JS();
          return 'saved';
        } catch (error) {
          return error.message;
        })JS");
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, "failed to write bytes to file at path: " + disk.file("resume.xml") +
                            " with error: " + g_strerror(ENOSPC));
    EXPECT_EQ(disk.contents(), expected);
  }
}

}  // namespace
}  // namespace veltrane
