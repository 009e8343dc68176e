#include "shell/save_dialog.h"

#include <memory>

#include "shell/gobject_ptr.h"

namespace veltrane {
namespace {

struct PendingChoice {
  std::function<void(std::optional<std::string>)> done;
};

void chosen(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      char* local = g_file_get_path(file.get());
      if (local != nullptr) {
        path = local;
        g_free(local);
      }
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);  // the reference taken when the dialog was made
  pending->done(std::move(path));
}

}  // namespace

SaveDialogStart save_dialog_start(const std::optional<std::string>& default_path) {
  if (!default_path || default_path->empty()) return {};
  const std::string& given = *default_path;
  if (given.find('/') == std::string::npos) return {"", given};
  if (g_file_test(given.c_str(), G_FILE_TEST_IS_DIR)) return {given, ""};
  char* folder = g_path_get_dirname(given.c_str());
  char* name = g_path_get_basename(given.c_str());
  SaveDialogStart start{folder, name};
  g_free(folder);
  g_free(name);
  return start;
}

void GtkSaveDialog::choose_save_path(SaveDialogOptions options,
                                     std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      kSaveDialogTitle, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);

  SaveDialogStart start = save_dialog_start(options.default_path);
  if (!start.folder.empty()) {
    auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(start.folder.c_str()));
    gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
  }
  if (!start.name.empty()) gtk_file_chooser_set_current_name(chooser, start.name.c_str());

  for (const FileFilter& entry : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& extension : entry.extensions) {
      gtk_file_filter_add_suffix(filter, extension.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }

  g_signal_connect(dialog, "response", G_CALLBACK(chosen), new PendingChoice{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace veltrane
