// The interface files, Brotli-compressed inside the executable, looked up by exact path.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// One stored file: its path ("/index.html"), its compressed bytes and, when known, the size
// they decode to (0: unknown), which lets a lookup grow its buffer once instead of guessing.
struct EmbeddedEntry {
  std::string_view path;
  std::string_view compressed;
  std::size_t decoded_size = 0;
};

// Finds the entry stored under exactly `path`, or nullptr. The generated perfect-hash table
// provides one; it compares the whole path byte for byte.
using EmbeddedFinder = const EmbeddedEntry* (*)(std::string_view path);

class EmbeddedFileSet {
 public:
  // The compiled-in set: `entries` lists every entry once, `find` is its exact-match index.
  EmbeddedFileSet(std::span<const EmbeddedEntry> entries, EmbeddedFinder find,
                  std::vector<std::string> script_hashes);

  // A set over owned data, for tests and tools: each pair is (path, compressed bytes).
  explicit EmbeddedFileSet(std::vector<std::pair<std::string, std::string>> owned_entries,
                           std::vector<std::string> script_hashes = {});

  EmbeddedFileSet(EmbeddedFileSet&&) noexcept;
  EmbeddedFileSet& operator=(EmbeddedFileSet&&) noexcept;
  EmbeddedFileSet(const EmbeddedFileSet&) = delete;
  EmbeddedFileSet& operator=(const EmbeddedFileSet&) = delete;
  ~EmbeddedFileSet();

  // The decompressed file stored under exactly `path` (leading "/", same letter case), in a
  // fresh buffer; nothing when there is no such entry or its stream does not decode.
  std::optional<std::string> lookup(std::string_view path) const;

  // The stored (compressed) bytes under exactly `path`; for benchmarks and tests.
  std::optional<std::string_view> compressed(std::string_view path) const;

  // Every path of the set, in byte order.
  std::vector<std::string_view> paths() const;

  // "'sha256-<base64>'" of every ".js" file, in byte order of the paths.
  const std::vector<std::string>& script_hashes() const;

  // Page path to the hashes of its inline scripts; always empty here.
  const std::map<std::string, std::vector<std::string>>& page_hashes() const;

 private:
  struct Owned;
  const EmbeddedEntry* find(std::string_view path) const;
  std::span<const EmbeddedEntry> entries_;
  EmbeddedFinder find_ = nullptr;
  std::unique_ptr<Owned> owned_;  // set only by the owned-data constructor
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>> page_hashes_;
};

// The set generated from the interface folder at build time (target veltrane_embedded).
EmbeddedFileSet assemble_embedded_file_set();

}  // namespace veltrane
