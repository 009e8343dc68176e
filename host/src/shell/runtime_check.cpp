#include "shell/runtime_check.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.h"
#include "shell/url_launcher.h"

namespace veltrane {
namespace {

bool is_executable(const std::string& folder, const char* name) {
  GCharPtr path(g_build_filename(folder.c_str(), name, nullptr));
  return g_file_test(path.get(), G_FILE_TEST_IS_REGULAR) &&
         g_file_test(path.get(), G_FILE_TEST_IS_EXECUTABLE);
}

gboolean on_activate_link(GtkLabel*, const char* uri, gpointer) {
  GioUrlLauncher().launch_default(uri);
  return TRUE;  // handled: the dialog stays open
}

}  // namespace

std::string webview_helper_folder() {
  if (const char* forced = g_getenv(kHelperFolderVariable); forced != nullptr) return forced;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) != 0 &&
      info.dli_fname != nullptr && g_path_is_absolute(info.dli_fname)) {
    GCharPtr library_folder(g_path_get_dirname(info.dli_fname));
    return text_of(GCharPtr(g_build_filename(library_folder.get(), "webkit2gtk-4.1", nullptr)));
  }
  return VELTRANE_WEBKIT_HELPER_DIR;
}

bool webview_runtime_available(const std::string& folder) {
  return is_executable(folder, "WebKitWebProcess") && is_executable(folder, "WebKitNetworkProcess");
}

std::string missing_runtime_text(const std::string& link) {
  return "Could not find the WebKitGTK runtime.\n\nMake sure it is installed or download it from " +
         link +
         "\n\nYou may have it installed on another user account, but it is not available for "
         "this one.\n";
}

void show_missing_runtime_dialog() {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  for (auto* margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                       gtk_widget_set_margin_start, gtk_widget_set_margin_end}) {
    margin(row, 18);
  }
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);

  GCharPtr link(
      g_markup_printf_escaped("<a href=\"%s\">%s</a>", kRuntimeDownloadUrl, kRuntimeDownloadUrl));
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), missing_runtime_text(link.get()).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // A wrapping label needs a width of its own: measured without one, the row's height for an
  // unbounded width disagrees with its minimum height and GTK reports a critical.
  gtk_label_set_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  g_signal_connect(label, "activate-link", G_CALLBACK(on_activate_link), nullptr);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);
  gtk_widget_show_all(row);

  // Escape and the close box end in a response too: the dialog's own handler of the delete event
  // answers first. That event would also destroy the dialog, which is destroyed below once it is
  // dismissed, so after the answer closing only hides it. The dialog holds the main thread until
  // it is dismissed, as a modal dialog does.
  g_signal_connect_after(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  auto loop = GRefPtr<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE));
  g_signal_connect_swapped(dialog, "response", G_CALLBACK(g_main_loop_quit), loop.get());
  gtk_window_present(GTK_WINDOW(dialog));
  g_main_loop_run(loop.get());
  gtk_widget_destroy(dialog);
}

}  // namespace veltrane
