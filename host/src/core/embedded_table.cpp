// The compiled-in embedded file set: the generated entry table over the .incbin'd blob and
// the gperf perfect-hash index of its paths.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "embedded_files.h"

extern "C" const char veltrane_embedded_blob_0[];

namespace veltrane {
namespace {

#include "embedded_paths.inc"

// Each generated row gives a string-literal path, whose terminating NUL sizeof counts and the view
// drops, and an offset and size into the blob.
#define VELTRANE_ENTRY(path, offset, size, decoded)                              \
  EmbeddedEntry {                                                                \
    std::string_view(path, sizeof(path) - 1),                                    \
        std::string_view(veltrane_embedded_blob_0 + (offset), (size)), (decoded) \
  }

const EmbeddedEntry kEntries[] = {
#include "embedded_entries.inc"
};

#undef VELTRANE_ENTRY

// The trailing nullptr ends the list, so the array is valid even when the generated file adds no
// hashes.
const char* const kScriptHashes[] = {
#include "embedded_hashes.inc"
    nullptr};

const EmbeddedEntry* find_entry(std::string_view path) {
  const EmbeddedPathSlot* slot = EmbeddedPathHash::find(path.data(), path.size());
  if (slot == nullptr) return nullptr;
  const EmbeddedEntry& entry = kEntries[slot->entry];
  // The entry's path is compared in full, so a path that merely lands on a slot yields nullptr.
  return entry.path == path ? &entry : nullptr;
}

}  // namespace

EmbeddedFileSet assemble_embedded_file_set() {
  std::vector<std::string> hashes;
  for (const char* const* hash = kScriptHashes; *hash != nullptr; ++hash)
    hashes.emplace_back(*hash);
  return EmbeddedFileSet(kEntries, find_entry, std::move(hashes));
}

}  // namespace veltrane
