#include "shell/desktop_shell.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <utility>

#include "core/fatal.h"
#include "shell/glib_ptr.h"
#include "shell/main_window.h"
#include "shell/page_scripts.h"
#include "shell/rendering.h"
#include "shell/runtime_check.h"
#include "shell/web_view.h"

namespace veltrane {

namespace {

// The implementation a caller gave, or one of the shell's own, made now and kept in `own`.
template <typename Own, typename Interface>
Interface* given_or_own(Interface* given, std::unique_ptr<Own>& own) {
  if (given != nullptr) return given;
  own = std::make_unique<Own>();
  return own.get();
}

}  // namespace

void name_program(const ApplicationIdentity& identity) {
  // The loop gets no command line, so GLib never learns the program's name from it. The name is
  // the application identifier, the desktop entry's name: GTK gives it to every window as its
  // Wayland app_id and its X11 WM_CLASS, which is how a desktop finds the entry and its icon, for
  // the main window and the save dialog alike.
  if (g_get_prgname() == nullptr) {
    g_set_prgname(identity.identifier.c_str());
    g_set_application_name(identity.product_name.c_str());
  }
}

ShellBuilder& ShellBuilder::register_file_system(TextFileWriter* writer) {
  services_.push_back(Service::kFileSystem);
  given_.text_file_writer = writer;
  return *this;
}

ShellBuilder& ShellBuilder::register_dialogs(SaveDialog* save_dialog, MessageBox* message_box) {
  services_.push_back(Service::kDialogs);
  given_.save_dialog = save_dialog;
  given_.message_box = message_box;
  return *this;
}

ShellBuilder& ShellBuilder::register_link_opener(bool open_links_on_click, UrlLauncher* launcher) {
  services_.push_back(Service::kLinkOpener);
  open_links_on_click_ = open_links_on_click;
  given_.url_launcher = launcher;
  return *this;
}

ShellBuilder& ShellBuilder::use_data_folders(DataFolders folders) {
  data_folders_ = std::move(folders);
  return *this;
}

std::expected<std::unique_ptr<DesktopShell>, std::string> ShellBuilder::build(
    ApplicationContext context) {
  // The toolkit and the web view read how to draw from the environment, so it is set before GTK
  // starts.
  const RenderingChoice rendering = rendering_for_this_machine();
  apply_rendering_environment(rendering);
  name_program(context.identity());
  // The event loop and everything GTK shows need a display; without one nothing can start.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open a display");
  gdk_set_program_class(g_get_prgname());
  std::unique_ptr<DesktopShell> shell(new DesktopShell(std::move(context)));
  DesktopShell& built = *shell;
  built.rendering_ = rendering;
  const CommandAuthority& authority = built.context_.authority();
  for (Service service : services_) {
    switch (service) {
      case Service::kFileSystem:
        built.write_scope_ = std::make_unique<FileWriteScope>(authority.global_scope("fs"));
        built.holding_writer_ = std::make_unique<ApplicationHoldingWriter>(
            *given_or_own(given_.text_file_writer, built.own_text_file_writer_),
            G_APPLICATION(built.application_.get()));
        built.services_.text_file_writer = built.holding_writer_.get();
        break;
      case Service::kDialogs:
        built.services_.save_dialog = given_or_own(given_.save_dialog, built.own_save_dialog_);
        built.services_.message_box = given_or_own(given_.message_box, built.own_message_box_);
        built.service_scripts_.push_back(kReplacedDialogsScript);
        break;
      case Service::kLinkOpener:
        built.services_.url_launcher = given_or_own(given_.url_launcher, built.own_url_launcher_);
        built.url_scope_ = authority.global_scope("opener");
        if (open_links_on_click_) built.service_scripts_.push_back(kLinkInterceptionScript);
        break;
    }
  }
  if (!built.write_scope_) built.write_scope_ = std::make_unique<FileWriteScope>();
  built.data_folders_ =
      data_folders_.value_or(web_view_data_folders(built.context_.identity().identifier));
  built.status_announcer_ = std::make_unique<NotificationAnnouncer>();
  built.services_.status_announcer = built.status_announcer_.get();
  // Own commands (names without "plugin:") go from the router to the command dispatcher.
  built.router_ = std::make_unique<Router>(authority, built.services_, *built.write_scope_);
  return shell;
}

DesktopShell::DesktopShell(ApplicationContext context) : context_(std::move(context)) {
  application_ = GRefPtr<GtkApplication>::adopt(
      gtk_application_new(context_.identity().identifier.c_str(), G_APPLICATION_NON_UNIQUE));
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
}

DesktopShell::~DesktopShell() {
  // GTK's own handling again: the shell's handler would outlive the shell.
  if (handles_events_) {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
  if (main_window_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(main_window_),
                                 reinterpret_cast<gpointer*>(&main_window_));
    gtk_widget_destroy(GTK_WIDGET(main_window_));
  }
  // A loop that ran ended with the application's shutdown. Without one, the shutdown is the
  // shell's to give: it lets go of what the application holds of itself, so that it goes, and
  // its objects on the session bus with it.
  if (activated_without_loop_) g_signal_emit_by_name(application_.get(), "shutdown");
}

int DesktopShell::run() {
  // A request to end (the session's SIGTERM, Ctrl+C's SIGINT) takes the close button's way, so
  // that a save under way is finished before the process ends.
  const guint terminate = g_unix_signal_add(SIGTERM, on_end_signal, this);
  const guint interrupt = g_unix_signal_add(SIGINT, on_end_signal, this);
  // Command-line arguments play no part: GTK's option parsing gets none.
  const int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  g_source_remove(terminate);
  g_source_remove(interrupt);
  return status;
}

gboolean DesktopShell::on_end_signal(gpointer self) {
  auto* shell = static_cast<DesktopShell*>(self);
  // Without the window the program is already on its way out, once the writes under way are
  // done. A further signal changes nothing then: ending at once would cut a save short.
  if (shell->main_window_ != nullptr) shell->close_main_window();
  return G_SOURCE_CONTINUE;
}

// The main window's open dialogs (the save dialog, its question whether to replace a file), the
// innermost first.
std::vector<GtkWindow*> DesktopShell::open_dialogs() const {
  std::vector<std::pair<int, GtkWindow*>> dialogs;  // (how deep below the window, dialog)
  GUniquePtr<GList> toplevels(gtk_window_list_toplevels());
  for (GList* item = toplevels.get(); item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (window == main_window_ || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    int depth = 1;
    for (GtkWindow* parent = gtk_window_get_transient_for(window); parent != nullptr;
         parent = gtk_window_get_transient_for(parent), ++depth) {
      if (parent == main_window_) {
        dialogs.emplace_back(depth, window);
        break;
      }
    }
  }
  std::ranges::stable_sort(dialogs, std::ranges::greater{}, &std::pair<int, GtkWindow*>::first);
  std::vector<GtkWindow*> innermost_first;
  for (const auto& [depth, dialog] : dialogs) innermost_first.push_back(dialog);
  return innermost_first;
}

void DesktopShell::close_main_window() {
  // A modal dialog of the window holds back the window's close request, so each is closed
  // first, the innermost first, as Escape would: an open save dialog answers as cancelled. A
  // write already under way goes on and holds the program until it has ended.
  for (GtkWindow* dialog : open_dialogs()) gtk_window_close(dialog);
  gtk_window_close(main_window_);
}

// GTK drops a close request for a window while a modal dialog holds the input, and forgets it.
// The close button of the main window then takes the way SIGTERM and SIGINT take; every other
// event goes to GTK as it would without this handler.
void DesktopShell::on_event(GdkEvent* event, gpointer self) {
  auto* shell = static_cast<DesktopShell*>(self);
  if (event->type == GDK_DELETE && shell->main_window_ != nullptr &&
      event->any.window == gtk_widget_get_window(GTK_WIDGET(shell->main_window_)) &&
      !shell->open_dialogs().empty()) {
    shell->close_main_window();
    return;
  }
  gtk_main_do_event(event);
}

std::expected<void, std::string> DesktopShell::activate_without_loop() {
  GErrorPtr error;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, error.out())) {
    return std::unexpected(error ? error.message() : "the application did not register");
  }
  activated_without_loop_ = true;
  g_application_activate(G_APPLICATION(application_.get()));
  return {};
}

WebKitWebView* DesktopShell::web_view() const {
  return main_window_ != nullptr ? web_view_in(main_window_) : nullptr;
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
  GtkWindow* window = create_main_window(application_.get(), definition, context_.default_icon(),
                                         context_.identity().identifier);
  if (window == nullptr) return std::unexpected("the main window could not be created");
  main_window_ = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&main_window_));
  gdk_event_handler_set(on_event, this, nullptr);
  handles_events_ = true;
  if (own_save_dialog_) own_save_dialog_->set_parent(window);
  if (own_message_box_) own_message_box_->set_parent(window);

  WebViewSetup setup;
  setup.window = &definition;
  setup.files = &context_.files();
  for (std::string_view script : context_.bridge_scripts()) setup.page_scripts.push_back(script);
  for (std::string_view script : service_scripts_) setup.page_scripts.push_back(script);
  setup.router = router_.get();
  setup.url_scope = url_scope_;
  setup.launcher = services_.url_launcher;
  setup.folders = data_folders_;
  setup.webview_label = definition.label;
  setup.rendering = rendering_;
  WebKitWebView* view = create_web_view(setup);
  if (view == nullptr) return std::unexpected("the web view could not be created");
  status_announcer_->place_in(window, view);
  gtk_widget_show(GTK_WIDGET(view));
  // The keyboard belongs to the page from the start, not only after a first click.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  load_start_page(view, definition.start_page);
  if (definition.visible) gtk_window_present(window);
  return {};
}

}  // namespace veltrane
