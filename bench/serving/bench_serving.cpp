// Serving each embedded file through serve_request against decoding its Brotli stream alone,
// side by side in one run. Prints the ratio (serving time / decoding time) per file and overall.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "embedded_files.h"
#include "serving.h"

namespace {

using Clock = std::chrono::steady_clock;

// The baseline: one call of the library's one-shot decoder into a fresh buffer of exactly the
// right size, as if the decoded size were known in advance. Serving must hand out a fresh
// buffer too, so both pay for one.
std::size_t raw_decode(std::string_view stream, std::size_t plain) {
  std::string out;
  out.resize_and_overwrite(plain, [](char*, std::size_t n) { return n; });
  std::size_t size = out.size();
  BrotliDecoderDecompress(stream.size(), reinterpret_cast<const uint8_t*>(stream.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
  return size;
}

template <typename Work>
double best_seconds(int repetitions, int iterations, Work&& work) {
  double best = 1e30;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best / iterations;
}

}  // namespace

int main() {
  const veltrane::EmbeddedFileSet files = veltrane::assemble_embedded_file_set();
  double total_serve = 0, total_raw = 0;
  std::size_t sink = 0;
  std::printf("%-70s %10s %12s %12s %7s\n", "file", "bytes", "serve (us)", "decode (us)", "ratio");
  for (std::string_view path : files.paths()) {
    const std::string_view stream = *files.compressed(path);
    const std::size_t plain = files.lookup(path)->size();
    const std::string url = std::string(veltrane::kApplicationOrigin) + std::string(path);
    const int iterations = std::max(3, static_cast<int>(20'000'000 / (plain + 1000)));
    double serve = 0, raw = 0;
    // Alternate the two so that both see the same machine state.
    for (int round = 0; round < 5; ++round) {
      const double s = best_seconds(
          3, iterations, [&] { sink += veltrane::serve_request(files, url).body.size(); });
      const double d = best_seconds(3, iterations, [&] { sink += raw_decode(stream, plain); });
      serve = round == 0 ? s : std::min(serve, s);
      raw = round == 0 ? d : std::min(raw, d);
    }
    total_serve += serve;
    total_raw += raw;
    std::printf("%-70.*s %10zu %12.2f %12.2f %7.3f\n", static_cast<int>(path.size()), path.data(),
                plain, serve * 1e6, raw * 1e6, serve / raw);
  }
  std::printf("overall: serve %.1f us, decode %.1f us, ratio %.3f (target <= 1.1)\n",
              total_serve * 1e6, total_raw * 1e6, total_serve / total_raw);
  return sink == 0 ? 1 : 0;
}
