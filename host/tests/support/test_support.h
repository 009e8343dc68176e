// What the core and shell tests share: files and temporary folders, file sets from plain texts,
// a recording reply, and one set of fakes of the platform services.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "embedded_files.h"
#include "invocation.h"
#include "platform.h"

namespace veltrane::testing {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The file's bytes; empty when it does not exist (yet).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A lower file-size limit (RLIMIT_FSIZE) for the life of the object, SIGXFSZ ignored: a write
// over it fails part-way with EFBIG, as one onto a full disk fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long saved_current_ = 0;
  void (*previous_handler_)(int) = nullptr;
};

std::string brotli(const std::string& bytes);

// A file set holding `files` (path, plain bytes), each Brotli-compressed as the build does.
EmbeddedFileSet file_set_from(const std::vector<std::pair<std::string, std::string>>& files);
inline EmbeddedFileSet small_set(const std::vector<std::pair<std::string, std::string>>& files) {
  return file_set_from(files);
}

// Records what a call answered.
struct Answer {
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
  int count = 0;
};
ReplyPtr recording_reply(Answer& answer);

// Plays the user at the save dialog; every call is kept in `calls`. Without `answer_later`,
// the dialog stays open and its answer waits in `pending` until the test gives it. With it,
// each call is answered with `answer` (a path, or nothing for a cancel) by the function that
// `answer_later` hands it to, as a real dialog answers later from the main loop.
struct FakeSaveDialog : SaveDialog {
  std::vector<SaveDialogOptions> calls;
  std::function<void(std::optional<std::string>)> pending;
  std::optional<std::string> answer;
  std::function<void(std::function<void()>)> answer_later;
  void choose_save_path(SaveDialogOptions options,
                        std::function<void(std::optional<std::string>)> done) override;
};

struct FakeMessageBox : MessageBox {
  std::vector<std::string> messages;
  void show_message(std::string text) override { messages.push_back(std::move(text)); }
};

// Answers at once with `outcome`.
struct FakeWriter : TextFileWriter {
  std::vector<std::pair<std::string, std::string>> writes;
  std::expected<void, std::string> outcome;
  void write_text(std::string path, std::string text,
                  std::function<void(std::expected<void, std::string>)> done) override {
    writes.emplace_back(std::move(path), std::move(text));
    done(outcome);
  }
};

struct FakeUrlLauncher : UrlLauncher {
  std::vector<std::string> urls;
  void launch_default(std::string url) override { urls.push_back(std::move(url)); }
};
using FakeLauncher = FakeUrlLauncher;

struct FakeStatusAnnouncer : StatusAnnouncer {
  std::vector<std::string> texts;
  void announce(std::string text) override { texts.push_back(std::move(text)); }
};

struct FakePlatform {
  FakeSaveDialog dialog;
  FakeMessageBox box;
  FakeWriter writer;
  FakeUrlLauncher launcher;
  FakeStatusAnnouncer announcer;
  PlatformServices services() { return {&dialog, &box, &writer, &launcher, &announcer}; }
  std::size_t total_calls() const {
    return dialog.calls.size() + box.messages.size() + writer.writes.size() + launcher.urls.size() +
           announcer.texts.size();
  }
};

}  // namespace veltrane::testing
