/*
 * Gives the shared test helpers their bodies: a temporary folder made with mkdtemp and removed
 * whole, whole-file reads and writes, a scoped lower file-size limit, Brotli compression for file
 * sets, a reply that records into an Answer, and the fake save dialog's answer path.
 */
#include "test_support.h"

#include <brotli/encode.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace veltrane::testing {

TempFolder::TempFolder() {
  // mkdtemp replaces the trailing six X's in place, so the pattern becomes the folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Errors are dropped so that the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened yields no characters, so the result is an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered; the hard limit stays, and the destructor puts back the soft
  // value saved here.
  saved_current_ = limit.rlim_cur;
  // With SIGXFSZ ignored, a write over the limit fails with EFBIG instead of ending the process.
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_current_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous_handler_);
}

std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("compression failed");
  }
  // The encoder set `size` to the bytes it wrote, so the spare room is cut off.
  out.resize(size);
  return out;
}

EmbeddedFileSet file_set_from(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [path, bytes] : files) entries.emplace_back(path, brotli(bytes));
  return EmbeddedFileSet(std::move(entries));
}

ReplyPtr recording_reply(Answer& answer) {
  return std::make_shared<Reply>(
      [&answer](nlohmann::json value) {
        answer.value = std::move(value);
        // Both paths raise count, so a second answer shows as count 2.
        ++answer.count;
      },
      [&answer](std::string error) {
        answer.error = std::move(error);
        ++answer.count;
      });
}

void FakeSaveDialog::choose_save_path(SaveDialogOptions options,
                                      std::function<void(std::optional<std::string>)> done) {
  calls.push_back(std::move(options));
  if (!answer_later) {
    pending = std::move(done);
    return;
  }
  // `answer` is copied into the closure now, so changing it later does not change this reply.
  answer_later([done = std::move(done), chosen = answer] { done(chosen); });
}

}  // namespace veltrane::testing
