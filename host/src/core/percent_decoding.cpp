/*
 * Percent-decodes URL text into raw bytes and then makes those bytes valid UTF-8, putting one
 * U+FFFD in place of each maximal invalid subsequence. valid_sequence judges the single sequence
 * at a position and reports how many bytes a bad prefix spans. repair_utf8 always builds a new
 * string. repair_utf8_in_place only scans, and falls back to repair_utf8 at the first bad
 * sequence. percent_decode passes its output through the in-place variant, so valid input is never
 * copied twice.
 */
#include "percent_decoding.h"

#include <cstdint>
#include <cstring>

namespace veltrane {
namespace {

// The UTF-8 encoding of U+FFFD, appended once for each invalid prefix.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Gives -1 for any non-hex character, which percent_decode uses to leave a "%" as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when none starts there;
// `consumed` gets the length of the maximal invalid prefix to replace otherwise.
std::size_t valid_sequence(std::string_view bytes, std::size_t i, std::size_t& consumed) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const unsigned char lead = byte(i);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Narrowing the second byte's range rejects overlong forms (E0, F0), UTF-16 surrogates (ED) and
  // code points above U+10FFFF (F4); for example E0 80 80 fails because 0x80 < 0xA0.
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, never start a
    // sequence, so each is replaced on its own.
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // A sequence cut off by the end of the text is invalid, and its good prefix is replaced as one
    // unit.
    if (i + k >= bytes.size()) return 0;
    const unsigned char next = byte(i + k);
    const bool in_range = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!in_range) return 0;
    // Each accepted byte grows the invalid prefix, so E2 82 followed by 'A' yields consumed = 2:
    // one U+FFFD, after which 'A' is scanned again.
    consumed = k + 1;
  }
  return length;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over plain ASCII.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.substr(i, run - i));
    i = run;
    if (i == bytes.size()) break;
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence(bytes, i, consumed);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += consumed;
    }
  }
  return out;
}

void repair_utf8_in_place(std::string& text) {
  // Eight bytes at a time over ASCII, then one sequence at a time; only a damaged text is
  // rebuilt.
  const std::string_view bytes = text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // The mask tests the high bit of all eight bytes at once; memcpy reads the word without any
      // alignment requirement.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence(bytes, i, consumed);
    if (length == 0) {
      // Rebuilds from the start of the text; repair_utf8 finishes its new string before the
      // assignment replaces the storage that `bytes` views.
      text = repair_utf8(bytes);
      return;
    }
    i += length;
  }
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Requires two hex digits after "%"; a "%" near the end, such as a trailing "%4", is copied
    // literally.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      // For example "%C3%A9" gives the bytes C3 A9, and "%2F" gives a '/' byte, which callers then
      // see as a separator.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  repair_utf8_in_place(bytes);
  return bytes;
}

}  // namespace veltrane
