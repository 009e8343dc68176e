#include "shell/message_box.h"

namespace veltrane {

void GtkMessageBox::show_message(std::string text) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  if (parent_ != nullptr) {
    gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent_));
  }
  // The box stays up on its own; the caller does not wait for it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace veltrane
