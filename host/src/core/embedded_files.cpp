/*
 * Serves the embedded files from one of two backings: a compiled-in span with an exact-match
 * finder, or owned pairs indexed in a hash map. Every query goes through find, which prefers the
 * finder and falls back to the owned index. lookup then decodes the entry's Brotli stream into a
 * fresh string, while compressed hands out the stored bytes as they are.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <unordered_map>

namespace veltrane {

// entries and index hold views into the strings of data, which stay put because data is not
// changed after construction and the struct lives behind a unique_ptr that moves without
// relocating it.
struct EmbeddedFileSet::Owned {
  std::vector<std::pair<std::string, std::string>> data;
  std::vector<EmbeddedEntry> entries;
  std::unordered_map<std::string_view, std::size_t> index;
};

EmbeddedFileSet::EmbeddedFileSet(std::span<const EmbeddedEntry> entries, EmbeddedFinder find,
                                 std::vector<std::string> script_hashes)
    : entries_(entries), find_(find), script_hashes_(std::move(script_hashes)) {}

EmbeddedFileSet::EmbeddedFileSet(std::vector<std::pair<std::string, std::string>> owned_entries,
                                 std::vector<std::string> script_hashes)
    : owned_(std::make_unique<Owned>()), script_hashes_(std::move(script_hashes)) {
  owned_->data = std::move(owned_entries);
  for (const auto& [path, bytes] : owned_->data) {
    // Later duplicates stay in data but never reach entries or the index.
    if (owned_->index.contains(path)) continue;  // first one wins, as paths are unique
    owned_->index.emplace(path, owned_->entries.size());
    owned_->entries.push_back({path, bytes, 0});
  }
  // The span is taken after the loop, once entries has stopped growing and reallocating.
  entries_ = owned_->entries;
}

EmbeddedFileSet::EmbeddedFileSet(EmbeddedFileSet&&) noexcept = default;
EmbeddedFileSet& EmbeddedFileSet::operator=(EmbeddedFileSet&&) noexcept = default;
EmbeddedFileSet::~EmbeddedFileSet() = default;

const EmbeddedEntry* EmbeddedFileSet::find(std::string_view path) const {
  if (find_ != nullptr) return find_(path);
  if (!owned_) return nullptr;
  const auto found = owned_->index.find(path);
  return found == owned_->index.end() ? nullptr : &owned_->entries[found->second];
}

std::optional<std::string_view> EmbeddedFileSet::compressed(std::string_view path) const {
  const EmbeddedEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return entry->compressed;
}

namespace {

// Decodes one whole Brotli stream; nothing when it is damaged, truncated or followed by
// stray bytes. The buffer starts at the compressed size; `decoded_size`, when known, is where
// it grows to when that is not enough.
std::optional<std::string> decompress(std::string_view stream, std::size_t decoded_size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::size_t written = 0;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The loop ends on success, on a damaged stream, or when input runs out; only success with no
  // input left over is kept.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (written == out.size()) {
      // Grow to what the share of input consumed so far predicts for the whole stream, with
      // some slack: text needs one or two rounds, an incompressible picture one short step.
      const std::size_t consumed = std::max<std::size_t>(stream.size() - available_in, 1);
      // This is written * stream.size() / consumed, split into quotient and remainder so the
      // product cannot overflow; e.g. 1000 bytes out from 250 of 1000 in predicts 4000, and the
      // target becomes max(1381, 4500) = 4500.
      const std::size_t predicted =
          written / consumed * stream.size() + written % consumed * stream.size() / consumed;
      // The first round sizes to the reserved capacity, at least the compressed size and never
      // under 16 bytes.
      std::size_t target = written == 0
                               ? std::max<std::size_t>(out.capacity(), 16)
                               : std::max(written + written / 8 + 256, predicted + predicted / 8);
      // A known decoded size overrides the guess from the second round on, so the buffer grows at
      // most once more.
      if (written > 0 && decoded_size > written) target = decoded_size + 1;
      // The new bytes are left uninitialized; the decoder writes them before written moves past
      // them.
      out.resize_and_overwrite(target, [](char*, std::size_t size) { return size; });
    }
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    std::size_t available_out = out.size() - written;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    written = out.size() - available_out;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace

std::optional<std::string> EmbeddedFileSet::lookup(std::string_view path) const {
  const EmbeddedEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return decompress(entry->compressed, entry->decoded_size);
}

std::vector<std::string_view> EmbeddedFileSet::paths() const {
  std::vector<std::string_view> all;
  all.reserve(entries_.size());
  for (const EmbeddedEntry& entry : entries_) all.push_back(entry.path);
  std::sort(all.begin(), all.end());
  return all;
}

const std::vector<std::string>& EmbeddedFileSet::script_hashes() const { return script_hashes_; }

const std::map<std::string, std::vector<std::string>>& EmbeddedFileSet::page_hashes() const {
  return page_hashes_;
}

}  // namespace veltrane
