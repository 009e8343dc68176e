// The status announcer of the main window: a label of the window's own, beside the web view,
// through which a screen reader hears each new status text of the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstddef>
#include <string>

#include "core/platform.h"

namespace veltrane {

// Why a label of the window and not the page's own live region: WebKitGTK 2.50 and 2.54 send no
// text-changed event when a live region's text is set, and Orca 43 and 48 hand a status bar's
// children-changed events to their plain toolkit script, which ignores them, so a blind user
// hears no status of the page from these versions (other screen readers and later versions
// still have the page's live region, which stays). What both Orca versions do speak, with the
// focus left where it is, is a GTK label in the window, outside the web view, whose accessible
// role is a notification, when it becomes showing: Orca then says "notification <text>". The
// page hands each new status text to this announcer only, so none is spoken twice; once these
// versions are gone, the announcer and the page's call of it can go.
class NotificationAnnouncer final : public StatusAnnouncer {
 public:
  // The labels the texts take in turn. Orca reads a label's text when it comes to the label's
  // showing event in its queue, and its name as it last heard of it: a label given the next text
  // before then was heard as its old name and new text run together, and its new text twice.
  // Each text therefore goes to the next label, and the one before keeps its own.
  static constexpr std::size_t kLabelCount = 3;

  NotificationAnnouncer() = default;
  NotificationAnnouncer(const NotificationAnnouncer&) = delete;
  NotificationAnnouncer& operator=(const NotificationAnnouncer&) = delete;
  ~NotificationAnnouncer() override;

  // Makes `view` the content of `window` beside the announcer's labels: all lie in an overlay
  // that fills the window, the labels invisible, 1 × 1 pixel in the window's corner, letting
  // every pointer event through to the view.
  void place_in(GtkWindow* window, WebKitWebView* view);

  // Shows `text` on the next label and makes it showing, the label of the text before no longer;
  // nothing before place_in or once the window has gone.
  void announce(std::string text) override;

  // The labels, each null before place_in and once the window has gone.
  const std::array<GtkLabel*, kLabelCount>& labels() const { return labels_; }

  // The label that took the latest text, or null before the first.
  GtkLabel* latest() const { return latest_ < kLabelCount ? labels_[latest_] : nullptr; }

 private:
  void forget_labels();

  std::array<GtkLabel*, kLabelCount> labels_{};  // weak pointers: the window owns the labels
  std::size_t latest_ = kLabelCount;             // none yet
};

// The web view that place_in made the content of `window`, or the window's own child where that
// is a web view; null otherwise.
WebKitWebView* web_view_in(GtkWindow* window);

}  // namespace veltrane
