// Replacing a file's content: what is left in the folder after a failure or a kill at each step,
// and that owner, permission bits and links stay as they were. Needs no display.
#include "shell/file_replace.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>

#include "test_support.h"

namespace veltrane {
namespace {

using testing::FileSizeLimit;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

namespace fs = std::filesystem;

// Every entry of `folder` with its content (a link as "-> its target").
std::map<std::string, std::string> contents_of(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    found[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                     : read_file(entry.path().string());
  }
  return found;
}

const char* mode_name(bool unnamed) { return unnamed ? "unnamed new file" : "temporary name"; }

// Three parts of the writer's size, so that a kill can land between two of them.
const std::string kLongText = [] {
  std::string text;
  for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
    text += "<item n=\"" + std::to_string(i) + "\"/>\n";
  return text;
}();
const std::string kEarlier = "<veltrane_resume>the user's earlier document</veltrane_resume>";

TEST(FileReplace, ANewAndAnExistingFileGetTheWholeTextAndNothingElseStays) {
  for (bool unnamed : {true, false}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(mode_name(unnamed)) + (existing ? ", existing file" : ", new file"));
      TempFolder folder;
      const std::string path = folder.file("resume.xml");
      if (existing) write_file(path, std::string(10000, 'o'));
      auto result = replace_file(path, kLongText, {.unnamed_temporary = unnamed, .on_step = {}});
      ASSERT_TRUE(result.has_value()) << result.error().system_error;
      EXPECT_EQ(contents_of(folder.path()),
                (std::map<std::string, std::string>{{"resume.xml", kLongText}}));
    }
  }
}

// A process writes with the given options and is killed with SIGKILL when it reaches `kill_at`
// for the `nth` time; gives whether it was killed there.
bool killed_at(const std::string& path, bool unnamed, ReplaceStep kill_at, int nth) {
  const pid_t child = fork();
  if (child == 0) {
    int reached = 0;
    ReplaceOptions options{.unnamed_temporary = unnamed, .on_step = [&](ReplaceStep step) {
                             if (step == kill_at && ++reached == nth) raise(SIGKILL);
                           }};
    auto result = replace_file(path, kLongText, options);
    _exit(result ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(FileReplace, AKillAtAnyStepLeavesTheOldOrTheWholeNewContent) {
  struct Case {
    const char* when;
    ReplaceStep step;
    int nth;
    bool unnamed;
    bool existing;
    // What the folder holds afterwards besides the target: the text under a temporary name.
    std::optional<std::string> left_over;
    bool replaced;  // the target holds the new text
  };
  const std::string part = kLongText.substr(0, 2 * 1024 * 1024);
  const std::vector<Case> cases = {
      {"new file just made", ReplaceStep::kTemporaryOpened, 1, true, false, {}, false},
      {"two parts written", ReplaceStep::kWrote, 2, true, false, {}, false},
      {"all synced, not yet named", ReplaceStep::kSynced, 1, true, false, {}, false},
      {"in place", ReplaceStep::kReplaced, 1, true, false, {}, true},
      {"new file just made", ReplaceStep::kTemporaryOpened, 1, true, true, {}, false},
      {"two parts written", ReplaceStep::kWrote, 2, true, true, {}, false},
      {"all synced, not yet named", ReplaceStep::kSynced, 1, true, true, {}, false},
      // The one moment an unnamed file leaves a name behind: between its link and its rename.
      {"named, not yet renamed", ReplaceStep::kTemporaryNamed, 1, true, true, kLongText, false},
      {"in place", ReplaceStep::kReplaced, 1, true, true, {}, true},
      // Where the folder has no unnamed files, the temporary name stays from its start.
      {"new file just made", ReplaceStep::kTemporaryOpened, 1, false, false, "", false},
      {"two parts written", ReplaceStep::kWrote, 2, false, true, part, false},
      {"all synced", ReplaceStep::kSynced, 1, false, true, kLongText, false},
      {"in place", ReplaceStep::kReplaced, 1, false, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(mode_name(c.unnamed)) +
                 (c.existing ? ", existing file, " : ", new file, ") + c.when);
    TempFolder folder;
    const std::string path = folder.file("resume.xml");
    if (c.existing) write_file(path, kEarlier);
    ASSERT_TRUE(killed_at(path, c.unnamed, c.step, c.nth)) << "the step was never reached";
    auto left = contents_of(folder.path());
    if (c.replaced) {
      EXPECT_EQ(left, (std::map<std::string, std::string>{{"resume.xml", kLongText}}));
      continue;
    }
    if (c.existing) {
      ASSERT_TRUE(left.contains("resume.xml"));
      EXPECT_EQ(left["resume.xml"], kEarlier);
      left.erase("resume.xml");
    }
    if (!c.left_over) {
      EXPECT_TRUE(left.empty()) << left.begin()->first;
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->first.starts_with(kTemporaryNamePrefix)) << left.begin()->first;
    EXPECT_EQ(left.begin()->second, *c.left_over);
  }
}

TEST(FileReplace, AFailedWriteLeavesTheFolderAsItWas) {
  for (bool unnamed : {true, false}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(mode_name(unnamed)) + (existing ? ", existing file" : ", new file"));
      TempFolder folder;
      const std::string path = folder.file("resume.xml");
      if (existing) write_file(path, kEarlier);
      std::expected<void, ReplaceFailure> result;
      {
        FileSizeLimit limit(4096);
        result = replace_file(path, std::string(5001, 'n'),
                              {.unnamed_temporary = unnamed, .on_step = {}});
      }
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().stage, ReplaceFailure::Stage::kWrite);
      EXPECT_EQ(result.error().system_error, g_strerror(EFBIG));
      EXPECT_EQ(contents_of(folder.path()),
                existing ? (std::map<std::string, std::string>{{"resume.xml", kEarlier}})
                         : (std::map<std::string, std::string>{}));
    }
  }
}

mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(FileReplace, LinksPermissionBitsAndOwnerStay) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(mode_name(unnamed));
    TempFolder folder;
    const ReplaceOptions options{.unnamed_temporary = unnamed, .on_step = {}};
    fs::create_directory(folder.file("real"));
    const std::string real = folder.file("real/resume.xml");
    write_file(real, kEarlier);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // A chain of two links, the first relative: both stay, the file at their end is written.
    fs::create_symlink("real/resume.xml", folder.file("first"));
    fs::create_symlink(folder.file("first"), folder.file("second"));
    ASSERT_TRUE(replace_file(folder.file("second"), "via links", options).has_value());
    EXPECT_EQ(fs::read_symlink(folder.file("first")), "real/resume.xml");
    EXPECT_EQ(fs::read_symlink(folder.file("second")), folder.file("first"));
    EXPECT_EQ(read_file(real), "via links");
    EXPECT_EQ(mode_of(real), 0640u);
    EXPECT_EQ(contents_of(folder.file("real")),
              (std::map<std::string, std::string>{{"resume.xml", "via links"}}));

    // A link to a file not yet made, in a folder that exists: the link stays, the file is made.
    fs::create_symlink("real/made.xml", folder.file("to be made"));
    ASSERT_TRUE(replace_file(folder.file("to be made"), "made", options).has_value());
    EXPECT_EQ(fs::read_symlink(folder.file("to be made")), "real/made.xml");
    EXPECT_EQ(read_file(folder.file("real/made.xml")), "made");
    fs::remove(folder.file("real/made.xml"));

    // A file with a second hard link: both names see the new text.
    fs::create_hard_link(real, folder.file("second name.xml"));
    ASSERT_TRUE(replace_file(real, "both names", options).has_value());
    EXPECT_EQ(read_file(folder.file("second name.xml")), "both names");
    EXPECT_EQ(fs::hard_link_count(real), 2u);

    // A new file gets the bits the process's file-creation mask leaves of 0666.
    const mode_t mask = umask(027);
    ASSERT_TRUE(replace_file(folder.file("new.xml"), "new", options).has_value());
    umask(mask);
    EXPECT_EQ(mode_of(folder.file("new.xml")), 0640u);
  }
}

TEST(FileReplace, AFileOfAnotherOwnerKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(mode_name(unnamed));
    TempFolder folder;
    const std::string path = folder.file("resume.xml");
    write_file(path, kEarlier);
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(
        replace_file(path, "owned", {.unnamed_temporary = unnamed, .on_step = {}}).has_value());
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(read_file(path), "owned");
  }
}

TEST(FileReplace, WhatCannotBeWrittenFailsAtTheOpeningWithTheSystemsReason) {
  TempFolder folder;
  fs::create_directory(folder.file("a folder"));
  fs::create_symlink("nowhere/x.xml", folder.file("dangling"));
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {"missing folder", folder.file("missing/x.xml"), ENOENT},
      {"a folder's name", folder.file("a folder"), EISDIR},
      {"a link into a missing folder", folder.file("dangling"), ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = replace_file(c.path, "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().stage, ReplaceFailure::Stage::kOpen);
    EXPECT_EQ(result.error().system_error, g_strerror(c.error));
  }
  EXPECT_EQ(contents_of(folder.path()).size(), 2u);
}

}  // namespace
}  // namespace veltrane
