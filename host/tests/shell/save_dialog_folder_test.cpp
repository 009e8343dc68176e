// The real save dialog opens a bare default name in the folder saved to last, else in the
// user's documents folder, else in the home folder; never in the working folder.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <functional>

#include "shell/glib_ptr.h"
#include "shell/save_dialog.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

// Marks a chooser window this test has taken: the mark lives on the window object itself, so a
// new window that the allocator gives the address of an old one carries none.
inline constexpr const char* kTakenMark = "veltrane-test-taken";

// The chooser window that the dialog has just shown: visible, and not taken before.
GtkFileChooser* new_chooser() {
  GtkFileChooser* found = nullptr;
  GUniquePtr<GList> toplevels(gtk_window_list_toplevels());
  for (GList* item = toplevels.get(); item != nullptr && found == nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        g_object_get_data(G_OBJECT(window), kTakenMark) == nullptr) {
      g_object_set_data(G_OBJECT(window), kTakenMark, GINT_TO_POINTER(1));
      found = GTK_FILE_CHOOSER(window);
    }
  }
  return found;
}

struct Opened {
  std::string folder;
  std::string name;
  std::optional<std::string> answer;
};

// Opens `dialog` with a bare default name, notes where it starts, then lets `act` answer it.
Opened open_dialog(GtkSaveDialog& dialog, const std::function<void(GtkFileChooser*)>& act) {
  Opened opened;
  bool done = false;
  dialog.choose_save_path(SaveDialogOptions{"veltrane-ready.xml", {}},
                          [&](std::optional<std::string> path) {
                            opened.answer = std::move(path);
                            done = true;
                          });
  GtkFileChooser* chooser = nullptr;
  EXPECT_TRUE(testing::spin_until([&] { return (chooser = new_chooser()) != nullptr; }));
  if (chooser == nullptr) return opened;
  GRefPtr<GFile> folder;
  testing::spin_until(
      [&] {
        folder = GRefPtr<GFile>::adopt(gtk_file_chooser_get_current_folder_file(chooser));
        return static_cast<bool>(folder);
      },
      5000);
  if (folder) opened.folder = text_of(GCharPtr(g_file_get_path(folder.get())));
  opened.name = text_of(GCharPtr(gtk_file_chooser_get_current_name(chooser)));
  act(chooser);
  EXPECT_TRUE(testing::spin_until([&] { return done; }));
  return opened;
}

void cancel(GtkFileChooser* chooser) {
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
}

TEST(SaveDialogStart, ABareNameStartsInTheLastSavedFolderElseDocumentsElseHome) {
  testing::ensure_gtk();
  testing::TempFolder temp;
  const std::string user_dirs =
      text_of(GCharPtr(g_build_filename(g_get_user_config_dir(), "user-dirs.dirs", nullptr)));
  g_remove(user_dirs.c_str());
  g_reload_user_special_dirs_cache();
  GtkSaveDialog dialog;

  Opened first = open_dialog(dialog, cancel);
  EXPECT_EQ(first.folder, g_get_home_dir());
  EXPECT_EQ(first.name, "veltrane-ready.xml");
  EXPECT_EQ(first.answer, std::nullopt);

  const std::string documents = temp.file("Documents");
  g_mkdir_with_parents(documents.c_str(), 0700);
  testing::write_file(user_dirs, "XDG_DOCUMENTS_DIR=\"" + documents + "\"\n");
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(open_dialog(dialog, cancel).folder, documents);

  const std::string out = temp.file("out");
  g_mkdir_with_parents(out.c_str(), 0700);
  Opened chosen = open_dialog(dialog, [&out](GtkFileChooser* chooser) {
    auto folder = GRefPtr<GFile>::adopt(g_file_new_for_path(out.c_str()));
    gtk_file_chooser_set_current_folder_file(chooser, folder.get(), nullptr);
    gtk_file_chooser_set_current_name(chooser, "kept.xml");
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(chosen.answer, out + "/kept.xml");
  EXPECT_EQ(open_dialog(dialog, cancel).folder, out);

  g_remove(user_dirs.c_str());
  g_reload_user_special_dirs_cache();
}

}  // namespace
}  // namespace veltrane
