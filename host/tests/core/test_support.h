// Fakes of the platform services and small helpers shared by the core tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "embedded_files.h"
#include "invocation.h"
#include "platform.h"

namespace veltrane::testing {

// Compresses for real, throwing std::runtime_error if the encoder fails.
std::string brotli(const std::string& bytes);
// Returns the file's bytes unchanged, read in binary mode. Throws std::runtime_error if the file
// cannot be opened.
std::string read_file(const std::string& path);

// A set over the given (path, plain bytes) files, each compressed for real.
EmbeddedFileSet small_set(const std::vector<std::pair<std::string, std::string>>& files);

// Records what a call answered.
struct Answer {
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
  // Counts value and error answers together. A count above one means the reply fired more than
  // once.
  int count = 0;
};
ReplyPtr recording_reply(Answer& answer);

// Records each request and keeps only the latest completion in pending. A test answers the dialog
// later by calling pending itself. A second request overwrites the first one's callback.
struct FakeSaveDialog : SaveDialog {
  std::vector<SaveDialogOptions> calls;
  std::function<void(std::optional<std::string>)> pending;
  void choose_save_path(SaveDialogOptions options,
                        std::function<void(std::optional<std::string>)> done) override {
    calls.push_back(std::move(options));
    pending = std::move(done);
  }
};

struct FakeMessageBox : MessageBox {
  std::vector<std::string> shown;
  void show_message(std::string text) override { shown.push_back(std::move(text)); }
};

struct FakeWriter : TextFileWriter {
  std::vector<std::pair<std::string, std::string>> writes;
  // Passed to every write synchronously, after the path and text are recorded. Left
  // default-constructed, it reports success.
  std::expected<void, std::string> outcome;
  void write_text(std::string path, std::string text,
                  std::function<void(std::expected<void, std::string>)> done) override {
    writes.emplace_back(std::move(path), std::move(text));
    done(outcome);
  }
};

struct FakeLauncher : UrlLauncher {
  std::vector<std::string> launched;
  void launch_default(std::string url) override { launched.push_back(std::move(url)); }
};

// Bundles one fake per service. services() hands out pointers into this object, so the object must
// outlive whatever uses them. total_calls sums the recorded calls of all four fakes, so a test can
// check that nothing reached the platform.
struct FakePlatform {
  FakeSaveDialog dialog;
  FakeMessageBox box;
  FakeWriter writer;
  FakeLauncher launcher;
  PlatformServices services() { return {&dialog, &box, &writer, &launcher}; }
  std::size_t total_calls() const {
    return dialog.calls.size() + box.shown.size() + writer.writes.size() + launcher.launched.size();
  }
};

}  // namespace veltrane::testing
