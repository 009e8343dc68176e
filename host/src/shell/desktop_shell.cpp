#include "shell/desktop_shell.h"

#include "core/fatal.h"
#include "shell/main_window.h"
#include "shell/page_scripts.h"
#include "shell/rendering.h"
#include "shell/runtime_check.h"
#include "shell/web_view.h"

namespace veltrane {

ShellBuilder& ShellBuilder::register_file_system() {
  services_.push_back(Service::kFileSystem);
  return *this;
}

ShellBuilder& ShellBuilder::register_dialogs() {
  services_.push_back(Service::kDialogs);
  return *this;
}

ShellBuilder& ShellBuilder::register_link_opener(bool open_links_on_click) {
  services_.push_back(Service::kLinkOpener);
  open_links_on_click_ = open_links_on_click;
  return *this;
}

std::expected<std::unique_ptr<DesktopShell>, std::string> ShellBuilder::build(
    ApplicationContext context) {
  // The toolkit reads its renderer from the environment, so it is named before GTK starts.
  apply_toolkit_renderer(rendering_for_this_machine());
  // The event loop and everything GTK shows need a display; without one nothing can start.
  if (!gtk_init_check()) return std::unexpected("cannot open a display");
  std::unique_ptr<DesktopShell> shell(new DesktopShell(std::move(context)));
  const CommandAuthority& authority = shell->context_.authority();
  for (Service service : services_) {
    switch (service) {
      case Service::kFileSystem:
        shell->write_scope_ = std::make_unique<FileWriteScope>(authority.global_scope("fs"));
        shell->text_file_writer_ = std::make_unique<GioTextFileWriter>();
        break;
      case Service::kDialogs:
        shell->save_dialog_ = std::make_unique<GtkSaveDialog>();
        shell->message_box_ = std::make_unique<GtkMessageBox>();
        shell->service_scripts_.push_back(kReplacedDialogsScript);
        break;
      case Service::kLinkOpener:
        shell->url_launcher_ = std::make_unique<GioUrlLauncher>();
        shell->url_scope_ = authority.global_scope("opener");
        if (open_links_on_click_) shell->service_scripts_.push_back(kLinkInterceptionScript);
        break;
    }
  }
  if (!shell->write_scope_) shell->write_scope_ = std::make_unique<FileWriteScope>();
  // Own commands (names without "plugin:") go from the router to the command dispatcher.
  shell->router_ = std::make_unique<Router>(
      authority,
      PlatformServices{shell->save_dialog_.get(), shell->message_box_.get(),
                       shell->text_file_writer_.get(), shell->url_launcher_.get()},
      *shell->write_scope_);
  return shell;
}

DesktopShell::DesktopShell(ApplicationContext context)
    : context_(std::move(context)),
      application_(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(context_.identity().identifier.c_str(), G_APPLICATION_NON_UNIQUE))) {
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
}

DesktopShell::~DesktopShell() = default;

int DesktopShell::run() {
  // Command-line arguments play no part: GTK's option parsing gets none.
  return g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
}

void DesktopShell::on_activate(GApplication*, gpointer self) {
  auto* shell = static_cast<DesktopShell*>(self);
  if (!webview_runtime_available(webview_helper_folder())) {
    show_missing_runtime_dialog();
    fatal_failure(
        "Failed to setup app: runtime error: Could not find the webview runtime, make sure it "
        "is installed");
  }
  if (auto opened = shell->open_main_window(); !opened) {
    fatal_failure("Failed to setup app: " + opened.error());
  }
}

std::expected<void, std::string> DesktopShell::open_main_window() {
  const WindowDefinition& definition = context_.window();
  if (!definition.create_at_start) return {};
  GtkWindow* window = create_main_window(application_.get(), definition, context_.default_icon());
  if (window == nullptr) return std::unexpected("the main window could not be created");
  if (save_dialog_) save_dialog_->set_parent(window);
  if (message_box_) message_box_->set_parent(window);

  WebViewSetup setup;
  setup.window = &definition;
  setup.files = &context_.files();
  for (std::string_view script : context_.bridge_scripts()) setup.page_scripts.push_back(script);
  for (std::string_view script : service_scripts_) setup.page_scripts.push_back(script);
  setup.router = router_.get();
  setup.url_scope = url_scope_;
  setup.launcher = url_launcher_.get();
  setup.folders = web_view_data_folders(context_.identity().identifier);
  setup.webview_label = definition.label;
  WebKitWebView* view = create_web_view(setup);
  if (view == nullptr) return std::unexpected("the web view could not be created");
  gtk_window_set_child(window, GTK_WIDGET(view));
  // The keyboard belongs to the page from the start, not only after a first click.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  load_start_page(view, definition.start_page);
  if (definition.visible) gtk_window_present(window);
  return {};
}

}  // namespace veltrane
