// The native save dialog: a GtkFileChooserNative, modal on the main window.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "core/platform.h"

namespace veltrane {

// Title of the dialog window; tests that drive the real dialog look for it.
inline constexpr const char* kSaveDialogTitle = "Save File";

// A default name without a folder opens in the folder chosen last in this run, else in the
// user's documents folder, else in the home folder.
class GtkSaveDialog final : public SaveDialog {
 public:
  explicit GtkSaveDialog(GtkWindow* parent = nullptr) : parent_(parent) {}
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void choose_save_path(SaveDialogOptions options,
                        std::function<void(std::optional<std::string> path)> done) override;

 private:
  GtkWindow* parent_;
  std::optional<std::string> last_folder_;  // of the last path chosen
};

}  // namespace veltrane
