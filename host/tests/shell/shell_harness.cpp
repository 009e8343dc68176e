#include "shell_harness.h"

#include <brotli/encode.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/url_scope.h"
#include "shell/application_origin.h"
#include "shell/page_scripts.h"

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
    return gtk_init_check();
  }();
  if (!started) throw std::runtime_error("these tests need a display (run them under xvfb-run)");
}

bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

TempFolder::TempFolder() {
  GError* error = nullptr;
  char* made = g_dir_make_tmp("veltrane-shell-XXXXXX", &error);
  if (made == nullptr) throw std::runtime_error(error->message);
  path_ = made;
  g_free(made);
}

TempFolder::~TempFolder() {
  std::string command = "rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) g_printerr("could not remove %s\n", path_.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

EmbeddedFileSet file_set_from(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [path, plain] : files) {
    std::string packed(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
    size_t size = packed.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(packed.data()))) {
      throw std::runtime_error("cannot compress " + path);
    }
    packed.resize(size);
    entries.emplace_back(path, std::move(packed));
  }
  return EmbeddedFileSet(std::move(entries));
}

void FakeSaveDialog::choose_save_path(SaveDialogOptions options,
                                      std::function<void(std::optional<std::string>)> done) {
  calls.push_back(std::move(options));
  // A real dialog answers from the main loop, never inside the call. Not at idle priority: a
  // page that animates keeps the frame clock busy, and an idle source would then never run.
  using Pending =
      std::pair<std::function<void(std::optional<std::string>)>, std::optional<std::string>>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 0,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->first(pending->second);
        return G_SOURCE_REMOVE;
      },
      new Pending(std::move(done), answer),
      [](gpointer data) { delete static_cast<Pending*>(data); });
}

PageHarness::PageHarness(EmbeddedFileSet files, std::optional<DataFolders> folders,
                         bool real_save_dialog) {
  ensure_gtk();
  if (!folders) {
    own_folder_ = std::make_unique<TempFolder>();
    folders = DataFolders{own_folder_->file("data"), own_folder_->file("cache")};
  }
  context_ = std::make_unique<ApplicationContext>(build_application_context(std::move(files)));
  const CommandAuthority& authority = context_->authority();
  write_scope_ = std::make_unique<FileWriteScope>(authority.global_scope("fs"));
  window_ = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window_, 800, 600);
  SaveDialog* dialog = &save_dialog;
  if (real_save_dialog) {
    gtk_save_dialog_ = std::make_unique<GtkSaveDialog>(window_);
    dialog = gtk_save_dialog_.get();
  }
  router_ = std::make_unique<Router>(
      authority, PlatformServices{dialog, &message_box, &text_file_writer, &url_launcher},
      *write_scope_);

  WebViewSetup setup;
  setup.window = &context_->window();
  setup.files = &context_->files();
  for (std::string_view script : context_->bridge_scripts()) setup.page_scripts.push_back(script);
  setup.page_scripts.push_back(kReplacedDialogsScript);
  setup.page_scripts.push_back(kLinkInterceptionScript);
  setup.router = router_.get();
  setup.url_scope = authority.global_scope("opener");
  setup.launcher = &url_launcher;
  setup.folders = *folders;

  view_ = create_web_view(setup);
  g_object_ref(view_);
  gtk_window_set_child(window_, GTK_WIDGET(view_));
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       ++static_cast<PageHarness*>(self)->loads_finished_;
                   }),
                   this);
  gtk_window_present(window_);
}

PageHarness::~PageHarness() {
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_window_destroy(window_);
  g_object_unref(view_);
  // Let the view's last callbacks run before the router and the fakes go away.
  for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

std::string PageHarness::uri() const {
  const char* current = webkit_web_view_get_uri(view_);
  return current != nullptr ? current : "";
}

bool PageHarness::wait_for_load() {
  int before = loads_finished_;
  return spin_until([&] { return loads_finished_ > before; });
}

bool PageHarness::load_page(const std::string& page) { return load_url(application_url(page)); }

bool PageHarness::load_url(const std::string& url) {
  int before = loads_finished_;
  webkit_web_view_load_uri(view_, url.c_str());
  return spin_until([&] { return loads_finished_ > before; });
}

bool PageHarness::load_html(const std::string& html, const std::string& base_uri, int timeout_ms) {
  int before = loads_finished_;
  webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
  return spin_until([&] { return loads_finished_ > before; }, timeout_ms);
}

namespace {

struct ScriptOutcome {
  bool done = false;
  std::expected<nlohmann::json, std::string> result = std::unexpected("not finished");
};

std::expected<nlohmann::json, std::string> to_json(JSCValue* value) {
  if (value == nullptr || jsc_value_is_undefined(value)) return nlohmann::json();
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return nlohmann::json();
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  return parsed;
}

template <auto Finish>
void script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* outcome = static_cast<ScriptOutcome*>(data);
  GError* error = nullptr;
  JSCValue* value = Finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr && error != nullptr) {
    outcome->result = std::unexpected(std::string(error->message));
    g_error_free(error);
  } else {
    outcome->result = to_json(value);
    if (value != nullptr) g_object_unref(value);
  }
  outcome->done = true;
}

}  // namespace

std::expected<nlohmann::json, std::string> PageHarness::call(const std::string& body,
                                                             int timeout_ms) {
  ScriptOutcome outcome;
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      script_finished<webkit_web_view_call_async_javascript_function_finish>, &outcome);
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
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      script_finished<webkit_web_view_evaluate_javascript_finish>, &outcome);
  spin_until([&] { return outcome.done; }, 600000);
  return outcome.result;
}

}  // namespace veltrane::testing
