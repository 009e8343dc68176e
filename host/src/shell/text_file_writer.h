// The text-file writer: replaces a file safely through GIO on a worker thread.
#pragma once

#include "core/platform.h"

namespace veltrane {

// Writes through g_file_replace: the text goes to a new file beside the target, which takes
// the target's place only when every byte is written, so a failed write leaves the earlier
// content whole. `done` runs on the thread whose main context was current at the call (the
// main thread in the program).
class GioTextFileWriter final : public TextFileWriter {
 public:
  void write_text(std::string path, std::string text,
                  std::function<void(std::expected<void, std::string>)> done) override;
};

}  // namespace veltrane
