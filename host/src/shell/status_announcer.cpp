#include "shell/status_announcer.h"

namespace veltrane {
namespace {

// The overlay lays the label out at one pixel in the top left corner, whatever its text needs.
gboolean place_label(GtkOverlay*, GtkWidget*, GdkRectangle* allocation, gpointer) {
  *allocation = GdkRectangle{0, 0, 1, 1};
  return TRUE;
}

}  // namespace

NotificationAnnouncer::~NotificationAnnouncer() { forget_labels(); }

void NotificationAnnouncer::forget_labels() {
  for (GtkLabel*& label : labels_) {
    if (label != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(label), reinterpret_cast<gpointer*>(&label));
      label = nullptr;
    }
  }
  latest_ = kLabelCount;
}

void NotificationAnnouncer::place_in(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* overlay = gtk_overlay_new();
  // The overlay is only the window's layout: a screen reader passes over a filler without a name.
  atk_object_set_role(gtk_widget_get_accessible(overlay), ATK_ROLE_FILLER);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  forget_labels();
  for (GtkLabel*& slot : labels_) {
    GtkWidget* label = gtk_label_new(nullptr);
    atk_object_set_role(gtk_widget_get_accessible(label), ATK_ROLE_NOTIFICATION);
    gtk_widget_set_opacity(label, 0.0);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), label);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), label, TRUE);
    slot = GTK_LABEL(label);
    g_object_add_weak_pointer(G_OBJECT(label), reinterpret_cast<gpointer*>(&slot));
  }
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_label), nullptr);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(overlay);
}

void NotificationAnnouncer::announce(std::string text) {
  const std::size_t next = latest_ < kLabelCount ? (latest_ + 1) % kLabelCount : 0;
  GtkLabel* label = labels_[next];
  if (label == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(label);
  // The text first, so that the label is already named by it when it becomes showing. A text
  // change alone, while the label shows, is silent in Orca 43 and 48.
  gtk_label_set_text(label, text.c_str());
  if (!gtk_widget_get_visible(widget)) {
    gtk_widget_show(widget);
  } else {
    atk_object_notify_state_change(gtk_widget_get_accessible(widget), ATK_STATE_SHOWING, TRUE);
  }
  // The label before keeps its text for a screen reader still on its way to it, but leaves the
  // window's notifications that show; Orca passes over a notification that stops showing.
  if (GtkLabel* before = latest(); before != nullptr && before != label) {
    gtk_widget_hide(GTK_WIDGET(before));
  }
  latest_ = next;
}

WebKitWebView* web_view_in(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (child != nullptr && GTK_IS_OVERLAY(child)) child = gtk_bin_get_child(GTK_BIN(child));
  return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

}  // namespace veltrane
