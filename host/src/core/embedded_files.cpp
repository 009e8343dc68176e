#include "embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <unordered_map>

namespace veltrane {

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
    if (owned_->index.contains(path)) continue;  // first one wins, as paths are unique
    owned_->index.emplace(path, owned_->entries.size());
    owned_->entries.push_back({path, bytes});
  }
  entries_ = owned_->entries;
}

EmbeddedFileSet::EmbeddedFileSet(EmbeddedFileSet&&) noexcept = default;
EmbeddedFileSet& EmbeddedFileSet::operator=(EmbeddedFileSet&&) noexcept = default;
EmbeddedFileSet::~EmbeddedFileSet() = default;

std::optional<std::string_view> EmbeddedFileSet::compressed(std::string_view path) const {
  const EmbeddedEntry* entry = nullptr;
  if (find_ != nullptr) {
    entry = find_(path);
  } else if (owned_) {
    auto found = owned_->index.find(path);
    if (found != owned_->index.end()) entry = &owned_->entries[found->second];
  }
  if (entry == nullptr) return std::nullopt;
  return entry->compressed;
}

namespace {

// Decodes one whole Brotli stream; nothing when it is damaged, truncated or followed by
// stray bytes.
std::optional<std::string> decompress(std::string_view stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::size_t written = 0;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const std::size_t capacity = std::max<std::size_t>(out.capacity(), 16);
    const std::size_t target = written == capacity ? capacity * 2 : capacity;
    out.resize_and_overwrite(target, [](char*, std::size_t size) { return size; });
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
  const std::optional<std::string_view> stream = compressed(path);
  if (!stream) return std::nullopt;
  return decompress(*stream);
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
