// The desktop shell: the services for the page, the GTK application and its one window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/platform.h"
#include "core/rendering_choice.h"
#include "core/router.h"
#include "core/write_scope.h"
#include "shell/glib_ptr.h"
#include "shell/message_box.h"
#include "shell/save_dialog.h"
#include "shell/status_announcer.h"
#include "shell/text_file_writer.h"
#include "shell/url_launcher.h"
#include "shell/web_view.h"

namespace veltrane {

class DesktopShell;

// Gives the process the application identifier as its name, unless it has one already.
void name_program(const ApplicationIdentity& identity);

// Collects the services before the shell exists; build() initialises them in the order in
// which they were registered. Each service uses the shell's own GTK or GIO implementation, or
// the one given here, which must then outlive the shell (tests give fakes).
class ShellBuilder {
 public:
  ShellBuilder& register_file_system(TextFileWriter* writer = nullptr);
  ShellBuilder& register_dialogs(SaveDialog* save_dialog = nullptr,
                                 MessageBox* message_box = nullptr);
  // With `open_links_on_click`, pages get the external link interception.
  ShellBuilder& register_link_opener(bool open_links_on_click, UrlLauncher* launcher = nullptr);
  // Where the web view keeps its data; by default the user's data and cache folders joined
  // with the application identifier.
  ShellBuilder& use_data_folders(DataFolders folders);

  // Needs a display: fails with the reason when GTK cannot start.
  std::expected<std::unique_ptr<DesktopShell>, std::string> build(ApplicationContext context);

 private:
  enum class Service { kFileSystem, kDialogs, kLinkOpener };
  std::vector<Service> services_;
  bool open_links_on_click_ = false;
  PlatformServices given_;
  std::optional<DataFolders> data_folders_;
};

class DesktopShell {
 public:
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;
  // Closes the main window if it is still open.
  ~DesktopShell();

  // Runs the main loop; the main window opens at its first event (activation) and the loop
  // ends when the window is closed and no write is under way. SIGTERM and SIGINT close the
  // window as its close button does, an open save dialog too: it answers as cancelled. Returns
  // the loop's status (0 after a normal close).
  int run();

  // Registers and activates the application as run() does, but leaves the main loop to the
  // caller: the main window opens now. For callers that run the main context themselves; the
  // shell's end then shuts the application down.
  std::expected<void, std::string> activate_without_loop();

  const ApplicationContext& context() const { return context_; }
  // The main window and its web view while the window is open, else null.
  GtkWindow* main_window() const { return main_window_; }
  WebKitWebView* web_view() const;
  // What tells a screen reader of the page's status texts.
  const NotificationAnnouncer& status_announcer() const { return *status_announcer_; }

 private:
  friend class ShellBuilder;
  explicit DesktopShell(ApplicationContext context);
  static void on_activate(GApplication* application, gpointer self);
  static gboolean on_end_signal(gpointer self);
  static void on_event(GdkEvent* event, gpointer self);
  std::vector<GtkWindow*> open_dialogs() const;
  // Cancels the window's open dialogs and closes it: the close button's, SIGTERM's and
  // SIGINT's way alike.
  void close_main_window();
  std::expected<void, std::string> open_main_window();

  ApplicationContext context_;
  GRefPtr<GtkApplication> application_;
  std::unique_ptr<FileWriteScope> write_scope_;
  // What the router reaches, and those of them that the shell made itself.
  PlatformServices services_;
  std::unique_ptr<GioTextFileWriter> own_text_file_writer_;
  // What the router writes through: the given or own writer, holding the application.
  std::unique_ptr<ApplicationHoldingWriter> holding_writer_;
  std::unique_ptr<GtkSaveDialog> own_save_dialog_;
  std::unique_ptr<GtkMessageBox> own_message_box_;
  std::unique_ptr<GioUrlLauncher> own_url_launcher_;
  std::unique_ptr<NotificationAnnouncer> status_announcer_;
  const ScopeLists* url_scope_ = nullptr;
  std::vector<std::string_view> service_scripts_;
  DataFolders data_folders_;
  RenderingChoice rendering_;  // chosen once, before GTK starts
  std::unique_ptr<Router> router_;
  GtkWindow* main_window_ = nullptr;  // weak: cleared when the window goes
  bool activated_without_loop_ = false;
  bool handles_events_ = false;  // on_event is GDK's event handler
};

}  // namespace veltrane
