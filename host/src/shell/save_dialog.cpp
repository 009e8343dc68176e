#include "shell/save_dialog.h"

#include <memory>

#include "core/save_options.h"
#include "shell/glib_ptr.h"
#include "shell/gobject_ptr.h"

namespace veltrane {
namespace {

struct PendingChoice {
  std::function<void(std::optional<std::string>)> done;
  std::optional<std::string>* last_folder;  // the dialog object's, which outlives the choice
};

void chosen(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      if (GCharPtr local(g_file_get_path(file.get())); local) path = local.get();
    }
  }
  if (path) *pending->last_folder = text_of(GCharPtr(g_path_get_dirname(path->c_str())));
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);  // the reference taken when the dialog was made
  pending->done(std::move(path));
}

}  // namespace

void GtkSaveDialog::choose_save_path(SaveDialogOptions options,
                                     std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      kSaveDialogTitle, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);

  StartFolders folders;
  folders.last_saved = last_folder_;
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
    folders.documents = documents;
  }
  folders.home = g_get_home_dir();
  const SaveDialogPlan start = plan_save_dialog_start(options.default_path, folders);
  if (start.folder) {
    auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(start.folder->c_str()));
    gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
  }
  if (!start.file_name.empty()) gtk_file_chooser_set_current_name(chooser, start.file_name.c_str());

  for (const FileFilter& entry : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& extension : entry.extensions) {
      gtk_file_filter_add_suffix(filter, extension.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }

  auto* pending = new PendingChoice{std::move(done), &last_folder_};
  g_signal_connect(dialog, "response", G_CALLBACK(chosen), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace veltrane
