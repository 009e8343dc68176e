#include "x_keyboard.h"

#include <signal.h>
#include <sys/wait.h>

#include <utility>

#include "shell_harness.h"

// Last: the X headers define names such as None and Status as macros.
#include <gdk/gdkx.h>

namespace veltrane::testing {
namespace {

// Runs a tool to its end while the main loop goes on, so that the web view takes the keys as
// they come; true when it ended with status 0.
bool run_tool(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  GPid pid = 0;
  GErrorPtr error;
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, error.out())) {
    g_printerr("cannot run %s: %s\n", args[0], error.message().c_str());
    return false;
  }
  using Ended = std::pair<bool, int>;
  Ended ended{false, -1};
  guint watch = g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        *static_cast<Ended*>(data) = {true, status};
        g_spawn_close_pid(child);
      },
      &ended);
  spin_until([&] { return ended.first; }, 30000);
  if (!ended.first) {
    // The watch points at this frame: it goes before the frame does, and the tool is ended.
    g_source_remove(watch);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    g_printerr("%s did not end within 30 s\n", args[0]);
    return false;
  }
  return g_spawn_check_wait_status(ended.second, nullptr);
}

}  // namespace

XKeyboard::XKeyboard(WebKitWebView* view)
    : toplevel_(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)))) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(toplevel_));
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
    window_ = std::to_string(gdk_x11_window_get_xid(window));
  }
}

bool XKeyboard::focus_window() {
  if (focused_) return true;
  if (window_.empty()) return false;
  focused_ = run_tool({"xdotool", "windowfocus", "--sync", window_});
  // Keys reach the page once the toolkit has seen the focus arrive and made the window active.
  focused_ =
      focused_ && spin_until([this] { return gtk_window_is_active(toplevel_) == TRUE; }, 5000);
  return focused_;
}

bool XKeyboard::press(const std::vector<std::string>& keys) {
  if (!focus_window()) return false;
  std::vector<std::string> argv{"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return run_tool(std::move(argv));
}

bool XKeyboard::type(const std::string& text) {
  if (!focus_window()) return false;
  return run_tool({"xdotool", "type", "--delay", "40", text});
}

}  // namespace veltrane::testing
