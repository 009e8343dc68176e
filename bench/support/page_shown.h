// For a probe preloaded into the program or a bare window (one translation unit per probe):
// catches the first web view's page load, calls the probe's page_loading() before it starts (to
// add scripts to the page), page_loaded() when it has loaded and page_shown() once it shows
// translated (the page's "i18n-pending" class is gone; a page without it shows at its load);
// committed_us() tells when the page committed. It also removes the probe from LD_PRELOAD, so
// that the processes the program starts run unprobed (a sandboxed web process could not open it
// anyway).
#pragma once

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "shell/glib_ptr.h"

namespace probe {

// Defined by the probe.
void page_loading(WebKitWebView* view);
void page_loaded(WebKitWebView* view);
void page_shown(WebKitWebView* view);

namespace detail {

inline WebKitWebView* view = nullptr;
inline gint64 committed = 0;

gboolean poll_translation(gpointer);

inline void translation_checked(GObject* source, GAsyncResult* result, gpointer) {
  auto value = veltrane::GRefPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
  if (!value || jsc_value_to_boolean(value.get())) {
    g_timeout_add(5, poll_translation, nullptr);
    return;
  }
  page_shown(view);
}

inline gboolean poll_translation(gpointer) {
  webkit_web_view_evaluate_javascript(view,
                                      "document.documentElement.classList.contains('i18n-pending')",
                                      -1, nullptr, nullptr, nullptr, translation_checked, nullptr);
  return G_SOURCE_REMOVE;
}

inline void load_changed(WebKitWebView* changed, WebKitLoadEvent event, gpointer) {
  static bool seen = false;
  if (event == WEBKIT_LOAD_COMMITTED && committed == 0) committed = g_get_monotonic_time();
  if (event != WEBKIT_LOAD_FINISHED || seen) return;
  seen = true;
  view = changed;
  page_loaded(changed);
  poll_translation(nullptr);
}

__attribute__((constructor)) inline void leave_children_unprobed() { unsetenv("LD_PRELOAD"); }

}  // namespace detail

// Monotonic microseconds of the first page's commit; 0 before it.
inline gint64 committed_us() { return detail::committed; }

}  // namespace probe

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static auto original = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool first = true;
  if (first) {
    first = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(probe::detail::load_changed), nullptr);
    probe::page_loading(view);
  }
  original(view, uri);
}
