#include "shell_harness.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "lib.h"
#include "shell/application_origin.h"
#include "shell/desktop_shell.h"

namespace veltrane::testing {

void ensure_gtk() {
  static const bool started = [] {
    // Everything GTK and GLib keep for a user (recent files, settings, caches) goes to folders
    // of this test process, never to the home folder of whoever runs the tests.
    static TempFolder user_folders;
    for (const char* variable :
         {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
      std::string folder = user_folders.file(variable);
      g_mkdir_with_parents(folder.c_str(), 0700);
      g_setenv(variable, folder.c_str(), TRUE);
    }
    // The program's process always carries its name (the shell gives it one); a test that uses a
    // shell service without a shell, such as the real save dialog, runs under the same name.
    if (g_get_prgname() == nullptr) g_set_prgname(kApplicationIdentifier);
    return gtk_init_check(nullptr, nullptr);
  }();
  if (!started) {
    std::printf("%s\n", kNoDisplayMessage);
    std::fflush(stdout);
    std::exit(kNoDisplayExitCode);
  }
}

bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void on_main_loop(std::function<void()> answer) {
  // Not at idle priority: a page that animates keeps the frame clock busy, and an idle source
  // would then never run.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 0,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(answer)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

PageHarness::PageHarness(EmbeddedFileSet files, std::optional<DataFolders> folders,
                         bool real_save_dialog) {
  ensure_gtk();
  if (!folders) {
    own_folder_ = std::make_unique<TempFolder>();
    folders = DataFolders{own_folder_->file("data"), own_folder_->file("cache")};
  }
  // A real dialog answers from the main loop, never inside the call.
  save_dialog.answer_later = on_main_loop;
  // The same builder and services as the program's start-up, with the fakes in their place.
  ShellBuilder builder = start_up_builder(
      {real_save_dialog ? nullptr : &save_dialog, &message_box, &text_file_writer, &url_launcher});
  builder.use_data_folders(*folders);
  auto context = build_context_on_builder_thread(std::move(files));
  if (!context) throw std::runtime_error(context.error());
  auto shell = builder.build(std::move(*context));
  if (!shell) throw std::runtime_error(shell.error());
  shell_ = std::move(*shell);
  if (auto activated = shell_->activate_without_loop(); !activated) {
    throw std::runtime_error(activated.error());
  }
  if (shell_->web_view() == nullptr) throw std::runtime_error("the shell opened no web view");
  view_ = GRefPtr<WebKitWebView>::sink(shell_->web_view());
  g_signal_connect(view_.get(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       ++static_cast<PageHarness*>(self)->loads_finished_;
                   }),
                   this);
  // The shell has started loading its start page; a test's own load must not overtake it.
  if (!wait_for_load()) throw std::runtime_error("the start page did not load");
}

PageHarness::~PageHarness() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (GtkWindow* window = shell_->main_window(); window != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window));
  }
  view_.reset();
  // Let the view's last callbacks run before the router and the fakes go away.
  for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

std::string PageHarness::uri() const {
  const char* current = webkit_web_view_get_uri(view_.get());
  return current != nullptr ? current : "";
}

bool PageHarness::wait_for_load() {
  int before = loads_finished_;
  return spin_until([&] { return loads_finished_ > before; });
}

bool PageHarness::load_page(const std::string& page) { return load_url(application_url(page)); }

bool PageHarness::load_url(const std::string& url) {
  int before = loads_finished_;
  webkit_web_view_load_uri(view_.get(), url.c_str());
  return spin_until([&] { return loads_finished_ > before; });
}

bool PageHarness::load_html(const std::string& html, const std::string& base_uri, int timeout_ms) {
  int before = loads_finished_;
  webkit_web_view_load_html(view_.get(), html.c_str(), base_uri.c_str());
  return spin_until([&] { return loads_finished_ > before; }, timeout_ms);
}

namespace {

struct ScriptOutcome {
  bool done = false;
  std::expected<nlohmann::json, std::string> result = std::unexpected("not finished");
};

std::expected<nlohmann::json, std::string> to_json(JSCValue* value) {
  if (value == nullptr || jsc_value_is_undefined(value)) return nlohmann::json();
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text) return nlohmann::json();
  return nlohmann::json::parse(text.get(), nullptr, false);
}

template <auto Finish>
void script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* outcome = static_cast<ScriptOutcome*>(data);
  GErrorPtr error;
  auto value = GRefPtr<JSCValue>::adopt(Finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  if (!value && error) {
    outcome->result = std::unexpected(error.message());
  } else {
    outcome->result = to_json(value.get());
  }
  outcome->done = true;
}

}  // namespace

std::expected<nlohmann::json, std::string> PageHarness::call(const std::string& body,
                                                             int timeout_ms) {
  ScriptOutcome outcome;
  webkit_web_view_call_async_javascript_function(
      view_.get(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
      nullptr, script_finished<webkit_web_view_call_async_javascript_function_finish>, &outcome);
  if (!spin_until([&] { return outcome.done; }, timeout_ms)) {
    // The callback still holds &outcome; keep the loop running until it lands.
    spin_until([&] { return outcome.done; }, 600000);
    return std::unexpected("timed out");
  }
  return outcome.result;
}

std::expected<nlohmann::json, std::string> PageHarness::evaluate(const std::string& script) {
  ScriptOutcome outcome;
  webkit_web_view_evaluate_javascript(
      view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      script_finished<webkit_web_view_evaluate_javascript_finish>, &outcome);
  spin_until([&] { return outcome.done; }, 600000);
  return outcome.result;
}

}  // namespace veltrane::testing
