// The text-file writer: replaces a file safely on a worker thread.
#pragma once

#include <gio/gio.h>

#include "core/platform.h"
#include "shell/glib_ptr.h"

namespace veltrane {

// Writes through replace_file (file_replace.h): the text goes to a new file beside the target,
// which takes the target's place only once every byte is on the disk, so a failed or stopped
// write leaves the earlier content whole, or no file where there was none. `done` runs on the
// thread whose main context was current at the call (the main thread in the program).
class GioTextFileWriter final : public TextFileWriter {
 public:
  void write_text(std::string path, std::string text,
                  std::function<void(std::expected<void, std::string>)> done) override;
};

// Keeps `application` running while a write of `writer` is under way: each write holds it from
// its start until its `done` has run, so that the main loop, and with it the process, goes on
// after the last window has closed until every started write has finished or failed. Called
// on the main thread, with a writer that answers there.
class ApplicationHoldingWriter final : public TextFileWriter {
 public:
  ApplicationHoldingWriter(TextFileWriter& writer, GApplication* application);
  void write_text(std::string path, std::string text,
                  std::function<void(std::expected<void, std::string>)> done) override;

 private:
  TextFileWriter& writer_;
  GRefPtr<GApplication> application_;
};

}  // namespace veltrane
