// Build-time generator of the embedded file set. Walks the interface folder, compresses every
// file with Brotli and writes, into the output folder:
//   embedded_blob.bin      all compressed streams, back to back
//   embedded_paths.gperf   the gperf keyword file mapping each path to its entry number
//   embedded_entries.inc   VELTRANE_ENTRY(path, offset, size, decoded size) rows, in byte order
//                          of the paths
//   embedded_hashes.inc    the script hashes, one string literal per ".js" file
// Only files whose content changed are rewritten, so unchanged outputs keep their timestamps.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/glib_ptr.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ignored;
  if (fs::exists(path, ignored) && read_file(path) == content) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The window is the smallest that holds the whole file: the decoder sizes its ring buffer by
// the window, so a small file in a large window would cost a large allocation per lookup.
int window_for(size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_for(bytes.size()), BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// "'sha256-<base64>'" of the text with every CR LF turned into LF.
std::string script_hash(const std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf.push_back(text[i]);
  }
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  veltrane::GUniquePtr<GChecksum> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(lf.data()), lf.size());
  g_checksum_get_digest(checksum.get(), digest, &digest_size);
  veltrane::GCharPtr base64(g_base64_encode(digest, digest_size));
  return "'sha256-" + veltrane::text_of(base64) + "'";
}

// A C/C++ string literal holding `text` exactly (octal escapes for everything unusual).
std::string c_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <interface folder> <output folder>\n";
    return 2;
  }
  try {
    const fs::path root = fs::canonical(argv[1]);
    const fs::path out_dir = argv[2];
    fs::create_directories(out_dir);

    std::vector<std::pair<std::string, fs::path>> files;  // embedded path, file
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      std::string path;
      for (const auto& part : fs::relative(item.path(), root)) {
        path += '/';  // two appends, not "/" + ...: a false -Wrestrict of GCC 12 at -O3
        path += part.string();
      }
      files.emplace_back(path, item.path());
    }
    std::sort(files.begin(), files.end());  // byte order of the paths

    std::string blob;
    std::ostringstream entries, keywords, hashes;
    keywords << "%language=C++\n%struct-type\n%readonly-tables\n%compare-lengths\n"
                "%define class-name EmbeddedPathHash\n%define lookup-function-name find\n"
                "%define hash-function-name hash\n%define initializer-suffix ,0u\n"
                "struct EmbeddedPathSlot { const char* name; unsigned entry; };\n%%\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const auto& [path, file] = files[i];
      const std::string bytes = read_file(file);
      const std::string packed = compress(bytes);
      entries << "VELTRANE_ENTRY(" << c_literal(path) << ", " << blob.size() << "u, "
              << packed.size() << "u, " << bytes.size() << "u),\n";
      blob += packed;
      keywords << c_literal(path) << ", " << i << "\n";
      if (path.ends_with(".js")) hashes << c_literal(script_hash(bytes)) << ",\n";
    }
    keywords << "%%\n";
    write_if_changed(out_dir / "embedded_blob.bin", blob);
    write_if_changed(out_dir / "embedded_paths.gperf", keywords.str());
    write_if_changed(out_dir / "embedded_entries.inc", entries.str());
    write_if_changed(out_dir / "embedded_hashes.inc", hashes.str());
    std::cout << "embedded " << files.size() << " files, " << blob.size() << " compressed bytes\n";
  } catch (const std::exception& error) {
    std::cerr << "embed_files: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
