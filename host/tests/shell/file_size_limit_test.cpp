// Over the file-size limit, the writer of a process prepared by the program's start-up reports
// a failed write and leaves the earlier file whole, with the signal at its default disposition.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "lib.h"
#include "shell/text_file_writer.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

// Writes past a low limit; true when the write failed with the write error, the earlier content
// stayed and no other file is left.
bool write_fails_cleanly(bool prepared) {
  std::signal(SIGXFSZ, SIG_DFL);  // what a fresh process has
  if (prepared) handle_file_size_signal();
  testing::TempFolder folder;
  const std::string path = folder.file("resume.xml");
  const std::string earlier = "<veltrane_resume>earlier</veltrane_resume>";
  testing::write_file(path, earlier);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit saved = limit;
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  GioTextFileWriter writer;
  std::optional<std::expected<void, std::string>> outcome;
  writer.write_text(path, std::string(256 * 1024, 'n'),
                    [&](std::expected<void, std::string> result) { outcome = result; });
  testing::spin_until([&] { return outcome.has_value(); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++entries;
  }
  const std::string expected = "failed to write bytes to file at path: " + path + " with error: ";
  const bool reported = outcome && !outcome->has_value() && outcome->error().starts_with(expected);
  const bool whole = testing::read_file(path) == earlier;
  fprintf(stderr, "reported %d, earlier content whole %d, files left %zu: %s\n", reported, whole,
          entries, outcome && !outcome->has_value() ? outcome->error().c_str() : "no error");
  fflush(stderr);
  return reported && whole && entries == 1;
}

// Runs in a child process of its own and ends with 0 when the write failed cleanly.
[[noreturn]] void write_over_the_limit(bool prepared) {
  _exit(write_fails_cleanly(prepared) ? 0 : 1);
}

TEST(FileSizeLimitDeathTest, TheStartUpTurnsTheSignalIntoAFailedWriteThatLeavesNoTemporaryFile) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(write_over_the_limit(/*prepared=*/true), ::testing::ExitedWithCode(0),
              "reported 1, earlier content whole 1, files left 1: failed to write bytes to file "
              "at path: [^\n]*/resume.xml with error: ");
  // Without it the signal ends the process in the middle of the write.
  EXPECT_EXIT(write_over_the_limit(/*prepared=*/false), ::testing::KilledBySignal(SIGXFSZ), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace veltrane
