// Holds the text of a file on the X clipboard under text/plain and the usual text names, as a
// GTK program that the user copied from does, until it is ended or another program takes the
// clipboard. Says "owned" on standard output once it holds it.
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string text;

void give(GtkClipboard*, GtkSelectionData* selection, guint, gpointer) {
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()),
                         static_cast<gint>(text.size()));
}

void lost(GtkClipboard*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  static const GtkTargetEntry kTargets[] = {
      {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0},
      {const_cast<gchar*>("text/plain"), 0, 0},
      {const_cast<gchar*>("UTF8_STRING"), 0, 0},
  };
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, kTargets, G_N_ELEMENTS(kTargets), give, lost,
                                   nullptr)) {
    g_printerr("could not take the clipboard\n");
    return 1;
  }
  std::printf("owned\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
