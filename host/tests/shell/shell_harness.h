// Test support for the shell: temporary folders, a file set from plain texts, a real web view
// in a window with fake platform services behind the real router, and a way to run page
// scripts and wait for their answers.
#pragma once

#include <webkit/webkit.h>

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/platform.h"
#include "core/router.h"
#include "core/write_scope.h"
#include "shell/save_dialog.h"
#include "shell/text_file_writer.h"
#include "shell/web_view.h"

namespace veltrane::testing {

// GTK is started once, when the first test needs a display.
void ensure_gtk();

// Runs the default main context until `done` holds or `timeout_ms` passes; false on timeout.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 20000);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A file set holding `files` (path, plain bytes), each Brotli-compressed as the build does.
EmbeddedFileSet file_set_from(const std::vector<std::pair<std::string, std::string>>& files);

class FakeSaveDialog final : public SaveDialog {
 public:
  void choose_save_path(SaveDialogOptions options,
                        std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> answer;  // what the "user" picks; nothing = cancel
  std::vector<SaveDialogOptions> calls;
};

class FakeMessageBox final : public MessageBox {
 public:
  void show_message(std::string text) override { messages.push_back(std::move(text)); }
  std::vector<std::string> messages;
};

class FakeUrlLauncher final : public UrlLauncher {
 public:
  void launch_default(std::string url) override { urls.push_back(std::move(url)); }
  std::vector<std::string> urls;
};

// One window with the real web view of the program, serving `files`, with the context's
// bridge scripts and the services' page scripts, fake dialogs and launcher and the real writer.
class PageHarness {
 public:
  // With `real_save_dialog`, the router reaches the program's GTK save dialog instead of the
  // fake, modal on the harness's window.
  explicit PageHarness(EmbeddedFileSet files, std::optional<DataFolders> folders = std::nullopt,
                       bool real_save_dialog = false);
  ~PageHarness();

  WebKitWebView* view() const { return view_; }
  const ApplicationContext& context() const { return *context_; }
  std::string uri() const;

  // Loads `page` of the application origin (or `url` as given) and waits for the load to end.
  bool load_page(const std::string& page = "index.html");
  bool load_url(const std::string& url);
  // Shows `html` as a document of `base_uri`, whatever the navigation policy would say.
  bool load_html(const std::string& html, const std::string& base_uri, int timeout_ms = 20000);
  bool wait_for_load();

  // Runs `body` as the body of an async function in the page and gives its result as JSON
  // (undefined as null), or the text of the exception it ended with.
  std::expected<nlohmann::json, std::string> call(const std::string& body, int timeout_ms = 20000);
  // Evaluates `script` as a whole and gives its completion value as JSON.
  std::expected<nlohmann::json, std::string> evaluate(const std::string& script);

  FakeSaveDialog save_dialog;
  FakeMessageBox message_box;
  FakeUrlLauncher url_launcher;
  GioTextFileWriter text_file_writer;

 private:
  std::unique_ptr<TempFolder> own_folder_;
  std::unique_ptr<ApplicationContext> context_;
  std::unique_ptr<GtkSaveDialog> gtk_save_dialog_;
  std::unique_ptr<FileWriteScope> write_scope_;
  std::unique_ptr<Router> router_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int loads_finished_ = 0;
};

}  // namespace veltrane::testing
