#include "shell/status_announcer.h"

namespace veltrane {
namespace {

// The overlay lays the label out at one pixel in the top left corner, whatever its text needs.
gboolean place_label(GtkOverlay*, GtkWidget*, GdkRectangle* allocation, gpointer) {
  *allocation = GdkRectangle{0, 0, 1, 1};
  return TRUE;
}

}  // namespace

NotificationAnnouncer::~NotificationAnnouncer() {
  if (label_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
  }
}

void NotificationAnnouncer::place_in(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* overlay = gtk_overlay_new();
  // The overlay is only the window's layout: a screen reader passes over a filler without a name.
  atk_object_set_role(gtk_widget_get_accessible(overlay), ATK_ROLE_FILLER);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  GtkWidget* label = gtk_label_new(nullptr);
  atk_object_set_role(gtk_widget_get_accessible(label), ATK_ROLE_NOTIFICATION);
  gtk_widget_set_opacity(label, 0.0);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_valign(label, GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), label);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), label, TRUE);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_label), nullptr);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(overlay);
  if (label_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
  }
  label_ = GTK_LABEL(label);
  g_object_add_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
}

void NotificationAnnouncer::announce(std::string text) {
  if (label_ == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(label_);
  // The text first, so that the label is already named by it when it becomes showing. A text
  // change alone, while the label shows, is silent in Orca 43 and 48; the label is therefore
  // shown anew: at the first status by showing it, later by saying again that it is showing.
  gtk_label_set_text(label_, text.c_str());
  if (!gtk_widget_get_visible(widget)) {
    gtk_widget_show(widget);
  } else {
    atk_object_notify_state_change(gtk_widget_get_accessible(widget), ATK_STATE_SHOWING, TRUE);
  }
}

WebKitWebView* web_view_in(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (child != nullptr && GTK_IS_OVERLAY(child)) child = gtk_bin_get_child(GTK_BIN(child));
  return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

}  // namespace veltrane
