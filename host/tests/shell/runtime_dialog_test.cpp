// The missing-runtime dialog ends cleanly however it is dismissed.
#include <gtest/gtest.h>

#include <functional>

#include "shell/runtime_check.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

GtkWindow* shown_dialog() {
  GtkWindow* found = nullptr;
  GUniquePtr<GList> toplevels(gtk_window_list_toplevels());
  for (GList* item = toplevels.get(); item != nullptr && found == nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* title = gtk_window_get_title(window);
    if (title != nullptr && std::string(title) == "Error" &&
        gtk_widget_get_visible(GTK_WIDGET(window))) {
      found = window;
    }
  }
  return found;
}

TEST(MissingRuntimeDialog, OkEscapeAndTheCloseBoxEachEndItWithoutACritical) {
  testing::ensure_gtk();
  struct Row {
    const char* name;
    std::function<void(GtkWindow*)> dismiss;
  };
  const Row rows[] = {
      {"OK", [](GtkWindow* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK); }},
      // Escape is bound to the dialog's "close" signal.
      {"Escape", [](GtkWindow* dialog) { g_signal_emit_by_name(dialog, "close"); }},
      // The close box asks the window to close, as the window manager's close does.
      {"close box", [](GtkWindow* dialog) { gtk_window_close(dialog); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int dismissed = 0;
    struct Pending {
      const Row* row;
      int* dismissed;
    } pending{&row, &dismissed};
    guint source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          GtkWindow* dialog = shown_dialog();
          if (dialog == nullptr) return G_SOURCE_CONTINUE;
          ++*pending->dismissed;
          pending->row->dismiss(dialog);
          return G_SOURCE_REMOVE;
        },
        &pending);
    show_missing_runtime_dialog();  // returns once dismissed
    if (dismissed == 0) g_source_remove(source);
    EXPECT_EQ(dismissed, 1);
    // Let whatever the dismissal left queued run inside this row: a critical or warning it logs
    // fails the test (the suite's log watch).
    testing::spin_until([] { return false; }, 200);
    EXPECT_EQ(shown_dialog(), nullptr);
  }
}

}  // namespace
}  // namespace veltrane
