// The desktop shell: the services for the page, the GTK application and its one window.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/router.h"
#include "core/write_scope.h"
#include "shell/gobject_ptr.h"
#include "shell/message_box.h"
#include "shell/save_dialog.h"
#include "shell/text_file_writer.h"
#include "shell/url_launcher.h"

namespace veltrane {

class DesktopShell;

// Collects the services before the shell exists; build() initialises them in the order in
// which they were registered.
class ShellBuilder {
 public:
  ShellBuilder& register_file_system();
  ShellBuilder& register_dialogs();
  // With `open_links_on_click`, pages get the external link interception.
  ShellBuilder& register_link_opener(bool open_links_on_click);

  // Needs a display: fails with the reason when GTK cannot start.
  std::expected<std::unique_ptr<DesktopShell>, std::string> build(ApplicationContext context);

 private:
  enum class Service { kFileSystem, kDialogs, kLinkOpener };
  std::vector<Service> services_;
  bool open_links_on_click_ = false;
};

class DesktopShell {
 public:
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;
  ~DesktopShell();

  // Runs the main loop; the main window opens at its first event (activation) and the loop
  // ends when the window is closed. Returns the loop's status (0 after a normal close).
  int run();

 private:
  friend class ShellBuilder;
  explicit DesktopShell(ApplicationContext context);
  static void on_activate(GApplication* application, gpointer self);
  std::expected<void, std::string> open_main_window();

  ApplicationContext context_;
  GObjectPtr<GtkApplication> application_;
  std::unique_ptr<FileWriteScope> write_scope_;
  std::unique_ptr<GioTextFileWriter> text_file_writer_;
  std::unique_ptr<GtkSaveDialog> save_dialog_;
  std::unique_ptr<GtkMessageBox> message_box_;
  std::unique_ptr<GioUrlLauncher> url_launcher_;
  const ScopeLists* url_scope_ = nullptr;
  std::vector<std::string_view> service_scripts_;
  std::unique_ptr<Router> router_;
};

}  // namespace veltrane
