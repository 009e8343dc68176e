// The native save dialog: a GtkFileChooserNative, modal on the main window.
#pragma once

#include <gtk/gtk.h>

#include "core/platform.h"

namespace veltrane {

// Title of the dialog window; tests that drive the real dialog look for it.
inline constexpr const char* kSaveDialogTitle = "Save File";

class GtkSaveDialog final : public SaveDialog {
 public:
  explicit GtkSaveDialog(GtkWindow* parent = nullptr) : parent_(parent) {}
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void choose_save_path(SaveDialogOptions options,
                        std::function<void(std::optional<std::string> path)> done) override;

 private:
  GtkWindow* parent_;
};

// How the dialog starts for a default path: the folder to open (empty: the dialog's own
// default) and the name to put in the name box.
struct SaveDialogStart {
  std::string folder;
  std::string name;
};

// A bare name fills the name box; a path with a folder part opens that folder with its last
// part as the name; a path naming an existing folder opens it with an empty name.
SaveDialogStart save_dialog_start(const std::optional<std::string>& default_path);

}  // namespace veltrane
