// Real key presses for a web view in a test: the window is given the X input focus and the keys go
// through the X server (xdotool's XTEST keys), the way a user's keyboard reaches the program.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace veltrane::testing {

class XKeyboard {
 public:
  explicit XKeyboard(WebKitWebView* view);

  // Presses each key (an xdotool key name such as "Tab", "shift+Tab", "Return", "space") in turn;
  // false when the keys could not be sent.
  bool press(const std::vector<std::string>& keys);
  // Types `text` as key presses.
  bool type(const std::string& text);

 private:
  bool focus_window();
  GtkWindow* toplevel_;  // the view's window
  std::string window_;
  bool focused_ = false;
};

}  // namespace veltrane::testing
