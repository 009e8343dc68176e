#include "shell/clipboard_text.h"

#include <gtk/gtk.h>

#include <string_view>
#include <utility>

namespace veltrane {
namespace {

struct ClipboardText {
  ~ClipboardText() { g_object_unref(clipboard); }
  GtkClipboard* clipboard = nullptr;  // a reference of its own: the display may close first
  gulong owner_change = 0;
  bool asking = false;     // a look at the clipboard is under way
  bool ask_again = false;  // the owner changed during it
  bool view_alive = true;  // false once the view is gone; the last answer then frees this
};

void look(ClipboardText* state);

// Ends a look: frees the state if the view went meanwhile, or looks again if the owner changed.
void finish(ClipboardText* state) {
  state->asking = false;
  if (!state->view_alive) {
    delete state;
    return;
  }
  if (std::exchange(state->ask_again, false)) look(state);
}

bool names_plain_text(GdkAtom atom) {
  g_autofree char* name = gdk_atom_name(atom);
  std::string_view type = name != nullptr ? name : "";
  return type == "text/plain" || type == "text/plain;charset=utf-8";
}

// The names every owner answers besides its data.
bool names_no_data(GdkAtom atom) {
  g_autofree char* name = gdk_atom_name(atom);
  std::string_view type = name != nullptr ? name : "";
  return type == "TARGETS" || type == "TIMESTAMP" || type == "MULTIPLE" || type == "SAVE_TARGETS";
}

void on_text(GtkClipboard* clipboard, const char* text, gpointer data) {
  auto* state = static_cast<ClipboardText*>(data);
  // Another copy during the look is looked at again by finish(); this text is already old then.
  if (state->view_alive && !state->ask_again && text != nullptr && *text != '\0') {
    gtk_clipboard_set_text(clipboard, text, -1);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  }
  finish(state);
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, int count, gpointer data) {
  auto* state = static_cast<ClipboardText*>(data);
  bool plain = false, text = false, other = false;
  for (int i = 0; i < count; ++i) {
    if (names_plain_text(atoms[i])) plain = true;
    if (gtk_targets_include_text(&atoms[i], 1)) {
      text = true;
    } else if (!names_no_data(atoms[i])) {
      other = true;  // an image, markup, files: taking over would lose them
    }
  }
  if (!state->view_alive || state->ask_again || plain || !text || other) {
    finish(state);
    return;
  }
  gtk_clipboard_request_text(clipboard, on_text, state);
}

void look(ClipboardText* state) {
  if (state->asking) {
    state->ask_again = true;
    return;
  }
  state->asking = true;
  gtk_clipboard_request_targets(state->clipboard, on_targets, state);
}

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer data) {
  look(static_cast<ClipboardText*>(data));
}

void on_view_gone(gpointer data) {
  auto* state = static_cast<ClipboardText*>(data);
  g_signal_handler_disconnect(state->clipboard, state->owner_change);
  state->view_alive = false;
  if (!state->asking) delete state;
}

}  // namespace

void offer_clipboard_text_as_plain_text(WebKitWebView* view) {
  auto* state = new ClipboardText;
  // The clipboard the web view reads: the default display's, as the view has no screen yet.
  state->clipboard = GTK_CLIPBOARD(g_object_ref(
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD)));
  state->owner_change =
      g_signal_connect(state->clipboard, "owner-change", G_CALLBACK(on_owner_change), state);
  g_object_set_data_full(G_OBJECT(view), "veltrane-clipboard-text", state, on_view_gone);
  // What was copied before the program started.
  look(state);
}

}  // namespace veltrane
