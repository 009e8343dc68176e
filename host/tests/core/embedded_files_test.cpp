// The compiled-in embedded file set against the interface folder on disk, and lookup rules.
#include "embedded_files.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/glib_ptr.h"
#include "test_support.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// Assembled once from the compiled-in data and shared by every test in this file.
const EmbeddedFileSet& embedded() {
  static const EmbeddedFileSet set = assemble_embedded_file_set();
  return set;
}

// Every file under the interface folder, as (embedded path, file), in byte order.
std::vector<std::pair<std::string, fs::path>> interface_files() {
  std::vector<std::pair<std::string, fs::path>> files;
  const fs::path root = VELTRANE_INTERFACE_DIR;
  // Skips directories and other non-regular entries. Each file is made relative to the root in
  // '/'-separated form and given a leading '/', so "assets/a.css" becomes "/assets/a.css".
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    // Appended rather than "/" + ...: GCC 12 at -O2 and above warns falsely (-Wrestrict) there.
    std::string path(1, '/');
    path += fs::relative(item.path(), root).generic_string();
    files.emplace_back(std::move(path), item.path());
  }
  // Directory iteration order is unspecified. Sorting the pairs orders them by the embedded path
  // string first.
  std::sort(files.begin(), files.end());
  return files;
}

// Checks both directions: every file on disk is embedded with identical bytes, and paths() lists
// exactly those paths in order, so an extra embedded entry also fails.
TEST(EmbeddedFileSet, HoldsEveryInterfaceFileByteForByte) {
  const auto files = interface_files();
  // Guards against a wrong folder, which would otherwise let the loop pass without checking
  // anything.
  ASSERT_FALSE(files.empty());
  std::vector<std::string> expected_paths;
  for (const auto& [path, file] : files) {
    expected_paths.push_back(path);
    const auto bytes = embedded().lookup(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    // Using == inside EXPECT_TRUE keeps a failure from printing both file bodies; the streamed
    // message names the path instead.
    EXPECT_TRUE(*bytes == testing::read_file(file)) << path << " differs from the file on disk";
  }
  const auto paths = embedded().paths();
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()), expected_paths);
}

TEST(EmbeddedFileSet, HoldsTheRehydrationPromptOnceItExists) {
  const fs::path prompt = fs::path(VELTRANE_INTERFACE_DIR) / "prompts/rehydration-prh-v1.xml";
  // The test is skipped, not failed, while the prompt file is absent.
  if (!fs::exists(prompt)) GTEST_SKIP() << "the interface folder has no rehydration prompt yet";
  EXPECT_EQ(embedded().lookup("/prompts/rehydration-prh-v1.xml"), testing::read_file(prompt));
}

TEST(EmbeddedFileSet, LooksUpOnlyTheExactPath) {
  const std::string path = interface_files().front().first;  // e.g. "/assets/..."
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(embedded().lookup(path).has_value());
  for (const std::string& near :
       {path.substr(1), upper, path + "?v=20260803-1", path + "/", "/" + path,
        path + std::string(1, '\0'), std::string(), std::string("/")}) {
    EXPECT_FALSE(embedded().lookup(near).has_value()) << near;
  }
}

// Recomputes a script hash independently: turn CRLF into LF, take the SHA-256 hex digest from
// GLib, turn it back into 32 raw bytes, base64-encode them, and wrap the result as 'sha256-…'.
std::string expected_hash(std::string text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows it. "a\r\nb" becomes "a\nb", while a lone CR, as in
    // "a\rb", is kept.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  }
  GCharPtr hex(g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(lf.data()), lf.size()));
  guchar digest[32];
  for (int i = 0; i < 32; ++i)
    digest[i] = static_cast<guchar>(std::stoi(std::string(hex.get() + 2 * i, 2), nullptr, 16));
  GCharPtr base64(g_base64_encode(digest, sizeof digest));
  return "'sha256-" + text_of(base64) + "'";
}

// Only paths ending in ".js" get hashes, listed in the sorted path order. The list of page hashes
// must stay empty.
TEST(EmbeddedFileSet, CarriesTheScriptHashesInPathOrderAndNoPageHashes) {
  std::vector<std::string> expected;
  for (const auto& [path, file] : interface_files()) {
    if (path.ends_with(".js")) expected.push_back(expected_hash(testing::read_file(file)));
  }
  EXPECT_EQ(embedded().script_hashes(), expected);
  EXPECT_TRUE(embedded().page_hashes().empty());
  // The hash of a text is computed with LF line ends.
  EXPECT_EQ(expected_hash("a\r\nb"), expected_hash("a\nb"));
  // The empty input pins the exact output format: the quotes, the "sha256-" prefix and the padded
  // base64 digest.
  EXPECT_EQ(expected_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// Entries are given already compressed. Garbage, a truncated stream, bytes after a complete stream
// and empty data all look up as absent, just like an unknown path, while compressed() still
// returns the stored bytes.
TEST(EmbeddedFileSet, ADamagedStreamIsLikeAMissingEntry) {
  const std::string good = testing::brotli("hello, world");
  std::vector<std::pair<std::string, std::string>> entries = {
      {"/good.txt", good},
      {"/garbage.txt", "definitely not brotli"},
      {"/truncated.txt", good.substr(0, good.size() - 2)},
      {"/trailing.txt", good + "extra"},
      {"/empty.txt", ""},
  };
  const EmbeddedFileSet set(std::move(entries));
  EXPECT_EQ(set.lookup("/good.txt"), "hello, world");
  for (const char* path :
       {"/garbage.txt", "/truncated.txt", "/trailing.txt", "/empty.txt", "/missing.txt"}) {
    EXPECT_FALSE(set.lookup(path).has_value()) << path;
  }
  EXPECT_EQ(set.compressed("/garbage.txt"), "definitely not brotli");
}

TEST(EmbeddedFileSet, DecompressesLargeFilesWhole) {
  std::string big;
  // Builds text of roughly 1.4 MB from mostly six-digit numbers, so decompression must return it
  // whole rather than cut off at some buffer size.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i * 7919 % 1000003) + ",";
  const EmbeddedFileSet set = testing::small_set({{"/big.txt", big}, {"/empty.txt", ""}});
  EXPECT_EQ(set.lookup("/big.txt"), big);
  // small_set compresses its input, so an empty file decodes to "", unlike the raw empty entry in
  // the test above.
  EXPECT_EQ(set.lookup("/empty.txt"), "");
}

// After a move, lookups through the new object still find the data.
TEST(EmbeddedFileSet, MovesWithItsData) {
  EmbeddedFileSet original = testing::small_set({{"/a", "A"}});
  EmbeddedFileSet moved = std::move(original);
  EXPECT_EQ(moved.lookup("/a"), "A");
}

}  // namespace
}  // namespace veltrane
