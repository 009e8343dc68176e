#include "shell/save_dialog.h"

#include <memory>

#include "core/save_options.h"
#include "shell/glib_ptr.h"

namespace veltrane {
namespace {

// A file-name pattern that matches names ending in `extension`, in any case: "*.[xX][mM][lL]".
std::string any_case_suffix_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
    if (lower == upper) {
      if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

struct PendingChoice {
  std::function<void(std::optional<std::string>)> done;
  std::optional<std::string>* last_folder;  // the dialog object's, which outlives the choice
};

void chosen(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto file = GRefPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      if (GCharPtr local(g_file_get_path(file.get())); local) path = local.get();
    }
  }
  if (path) *pending->last_folder = text_of(GCharPtr(g_path_get_dirname(path->c_str())));
  // The reference taken when the dialog was made. It goes once GTK has finished answering: the
  // chooser window is still inside its own response, and freeing it now pulls it out from under
  // GTK.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer done_dialog) -> gboolean {
        auto last = GRefPtr<GtkFileChooserNative>::adopt(GTK_FILE_CHOOSER_NATIVE(done_dialog));
        return G_SOURCE_REMOVE;
      },
      dialog, nullptr);
  pending->done(std::move(path));
}

}  // namespace

void GtkSaveDialog::choose_save_path(SaveDialogOptions options,
                                     std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      kSaveDialogTitle, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // An existing file is replaced only once the user has said so.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  StartFolders folders;
  folders.last_saved = last_folder_;
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
    folders.documents = documents;
  }
  folders.home = g_get_home_dir();
  const SaveDialogPlan start = plan_save_dialog_start(options.default_path, folders);
  if (start.folder) {
    auto folder = GRefPtr<GFile>::adopt(g_file_new_for_path(start.folder->c_str()));
    gtk_file_chooser_set_current_folder_file(chooser, folder.get(), nullptr);
  }
  if (!start.file_name.empty()) gtk_file_chooser_set_current_name(chooser, start.file_name.c_str());

  for (const FileFilter& entry : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& extension : entry.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_suffix_pattern(extension).c_str());
    }
    // The chooser takes the new filter's floating reference.
    gtk_file_chooser_add_filter(chooser, filter);
  }

  auto* pending = new PendingChoice{std::move(done), &last_folder_};
  g_signal_connect(dialog, "response", G_CALLBACK(chosen), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace veltrane
