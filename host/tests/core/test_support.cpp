/*
 * Builds test inputs for the core tests: it brotli-compresses plain bytes for real, reads a whole
 * file as bytes, turns plain (path, bytes) fixtures into an embedded set by compressing each one,
 * and makes a reply that stores into an Answer whichever of its value or error callbacks runs. The
 * embedded set gets only compressed entries, as the serving code expects to decompress them.
 */
#include "test_support.h"

#include <brotli/encode.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veltrane::testing {

std::string brotli(const std::string& bytes) {
  // The buffer is sized to the encoder's worst-case output plus slack. On return, size holds the
  // real compressed length, which is then used to trim the string.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("compression failed");
  }
  out.resize(size);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

EmbeddedFileSet small_set(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [path, bytes] : files) entries.emplace_back(path, brotli(bytes));
  return EmbeddedFileSet(std::move(entries));
}

// Both callbacks capture answer by reference, so the Answer must outlive the reply. count rises on
// either path, so a test can tell that a call settled more than once.
ReplyPtr recording_reply(Answer& answer) {
  return std::make_shared<Reply>(
      [&answer](nlohmann::json value) {
        answer.value = std::move(value);
        ++answer.count;
      },
      [&answer](std::string error) {
        answer.error = std::move(error);
        ++answer.count;
      });
}

}  // namespace veltrane::testing
