/*
 * Tests the GIO text file writer through write_and_wait, which starts one write and spins the main
 * loop until its callback delivers the outcome. The cases check that the file holds exactly the
 * given bytes, that open and write failures come back as messages naming the path, and that the
 * folder ends up with only the target file, with no temporary file left beside it, even when a
 * write fails.
 */
#include "shell/text_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell_harness.h"

namespace veltrane {
namespace {

using testing::FileSizeLimit;
using testing::read_file;
using testing::spin_until;
using testing::TempFolder;
using testing::write_file;

// A fresh writer per call. If no answer arrives within the spin timeout, the EXPECT fails and "no
// answer" is returned, so the test fails instead of hanging.
std::expected<void, std::string> write_and_wait(const std::string& path, const std::string& text) {
  GioTextFileWriter writer;
  std::optional<std::expected<void, std::string>> outcome;
  writer.write_text(path, text, [&](std::expected<void, std::string> result) { outcome = result; });
  EXPECT_TRUE(spin_until([&] { return outcome.has_value(); }));
  return outcome.value_or(std::unexpected("no answer"));
}

// Counts every entry in the folder, of any kind, so that a leftover temporary file raises the
// count above one.
std::size_t entries_in(const std::string& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(TextFileWriter, WritesExactlyTheUtf8BytesAndReplacesWhatWasThere) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::optional<std::string> before;  // content of the file before the write
    std::string text;
  };
  const std::vector<Case> cases = {
      {"new file, text outside ASCII", std::nullopt, "<r>ñandú — 日本 🚀</r>\n"},
      {"longer file replaced whole", std::string(5000, 'x'), "short"},
      {"empty text makes an empty file", std::string("old content"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.file("out.xml");
    // The same path serves every case, so it is removed first; a case with no earlier content then
    // really starts without a file.
    std::filesystem::remove(path);
    if (c.before) write_file(path, *c.before);
    auto result = write_and_wait(path, c.text);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(read_file(path), c.text);  // no byte-order mark, nothing of the old bytes
    // The size must match the new text exactly; for example, the 5000-byte file replaced by
    // "short" must end at 5 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), c.text.size());
    EXPECT_EQ(entries_in(folder.path()), 1u);  // no temporary file left beside it
  }
}

TEST(TextFileWriter, ReportsAFileThatCannotBeCreated) {
  TempFolder folder;
  std::string path = folder.file("missing-folder/out.xml");
  auto result = write_and_wait(path, "text");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("failed to open file at path: " + path + " with error: "))
      << result.error();
  // The message must carry something after the prefix, such as the reason for the failure, not
  // just the path.
  EXPECT_GT(result.error().size(),
            ("failed to open file at path: " + path + " with error: ").size());
}

TEST(TextFileWriter, AFailedWriteLeavesTheEarlierContentWhole) {
  TempFolder folder;
  std::string path = folder.file("resume.xml");
  const std::string earlier = "<veltrane_resume>the user's earlier document</veltrane_resume>";
  write_file(path, earlier);
  std::expected<void, std::string> result;
  {
    // The limit applies only inside this block, where the 65536-byte write is expected to fail; it
    // is lifted before the earlier file is read back.
    FileSizeLimit limit(4096);
    result = write_and_wait(path, std::string(64 * 1024, 'n'));
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("failed to write bytes to file at path: " + path +
                                         " with error: "))
      << result.error();
  EXPECT_EQ(read_file(path), earlier);
  EXPECT_EQ(entries_in(folder.path()), 1u);  // the half-written new file is gone
}

}  // namespace
}  // namespace veltrane
