// Test support for the shell: the program's shell with fake platform services, its real window
// and web view, and a way to run page scripts and wait for their answers. Files, folders and
// the fakes come from the test support that the core tests share.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "shell/desktop_shell.h"
#include "shell/text_file_writer.h"
#include "shell/toolkit_ptr.h"
#include "shell/web_view.h"
#include "test_support.h"

namespace veltrane::testing {

// The exit code of a test that needs a display where none can be opened: CTest's skip code.
inline constexpr int kNoDisplayExitCode = 77;
// Why such a test did not run, and where it does: said by the test, and once more at the end of
// CTest's run (shell_test_main.cpp).
#define VELTRANE_NO_DISPLAY                                                                      \
  "no display could be opened (DISPLAY and WAYLAND_DISPLAY are unset, or the display they name " \
  "does not answer)"
inline constexpr const char* kNoDisplayMessage =
    "skipped: " VELTRANE_NO_DISPLAY ", and this test needs one; `make test` runs it under Xvfb";
inline constexpr const char* kNoDisplaySummary =
    "The shell tests that need a display were skipped where " VELTRANE_NO_DISPLAY
    "; `make test` runs them all under Xvfb.";

// GTK is started once, when the first test needs a display. Without a display the test process
// says so and ends with kNoDisplayExitCode, which CTest counts as skipped.
void ensure_gtk();

// Runs the default main context until `done` holds or `timeout_ms` passes; false on timeout.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 20000);

// Hands `answer` to the default main context, to run at default priority.
void on_main_loop(std::function<void()> answer);

// The program's own shell, made by the start-up's builder from the context of `files`, with its
// main window and web view open: fake dialogs and link launcher, the real writer. The caller
// runs the main loop (spin_until); the start page has loaded when the constructor returns.
class PageHarness {
 public:
  // With `real_save_dialog`, the router reaches the program's GTK save dialog instead of the
  // fake, modal on the main window.
  explicit PageHarness(EmbeddedFileSet files, std::optional<DataFolders> folders = std::nullopt,
                       bool real_save_dialog = false);
  ~PageHarness();

  WebKitWebView* view() const { return view_.get(); }
  GtkWindow* window() const { return shell_->main_window(); }
  const NotificationAnnouncer& status_announcer() const { return shell_->status_announcer(); }
  const ApplicationContext& context() const { return shell_->context(); }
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
  std::unique_ptr<DesktopShell> shell_;
  GRefPtr<WebKitWebView> view_;
  int loads_finished_ = 0;
};

}  // namespace veltrane::testing
