// The native message box behind window.alert: a modal GTK message dialog.
#pragma once

#include <gtk/gtk.h>

#include "core/platform.h"

namespace veltrane {

class GtkMessageBox final : public MessageBox {
 public:
  // `parent` is the window the box is modal on; it may be set later, before the first call.
  explicit GtkMessageBox(GtkWindow* parent = nullptr) : parent_(parent) {}
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void show_message(std::string text) override;

 private:
  GtkWindow* parent_;
};

}  // namespace veltrane
