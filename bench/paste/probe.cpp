// Preloaded into the program and into the bare window. Once the page shows (translated, for a
// page that translates itself), it makes the text area ready for a paste as a user would find
// it: the open dialogs closed, the text area's disclosure opened, the text area in view and
// focused. It then starts a watch in the page that notes, at every animation frame, what the
// page shows, and says "probe ready" on standard error. The benchmark pastes (Ctrl+V); once the
// watch has seen the end (the status line's result or message, or for a page without a status
// line the pasted text in the text area) and one more second of frames, the probe writes the
// watch's figures as "probe result {json}" and ends the program. It removes itself from
// LD_PRELOAD, so that the processes the program starts run unprobed.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/page_shown.h"

namespace {

// Runs in the page. Times are the page's own clock (performance.now(), ms). The paste begins at
// the Ctrl+V key press, as the page's keydown sees it or, where the window takes the key before
// the page does (the program reads the clipboard itself), as key_pressed() below tells the page; a
// frame is an animation frame callback, which runs just before the frame is painted, so a gap
// between two of them is a time the page did not paint.
constexpr const char* kWatch = R"js(
(() => {
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  const disclosure = document.querySelector('details.compatibility-option');
  if (disclosure) disclosure.open = true;
  const area = document.querySelector('textarea');
  area.scrollIntoView({ block: 'center' });
  area.focus();
  const status = document.getElementById('processing-status');
  const watch = { start: null, frames: [], shown: null, first: null, end: null, outcome: '',
    done: false, width: area.clientWidth, height: area.clientHeight };
  window.veltranePasteWatch = watch;
  addEventListener('keydown', (event) => {
    if (watch.start === null && event.ctrlKey && (event.key === 'v' || event.key === 'V')) {
      watch.start = performance.now();
    }
  }, true);
  function frame() {
    const now = performance.now();
    watch.frames.push(now);
    if (watch.start !== null) {
      if (watch.shown === null && area.value.length > 0) watch.shown = now;
      const kind = status ? status.getAttribute('data-kind') : null;
      if (status && watch.first === null && kind === 'working') watch.first = now;
      if (watch.end === null && (status ? kind === 'success' || kind === 'error'
        : watch.shown !== null)) {
        watch.end = now;
        watch.outcome = status ? kind + ': ' + status.textContent : 'text shown';
      }
      const over = watch.end !== null ? now - watch.end > 1000 : now - watch.start > 180000;
      if (over) {
        watch.done = true;
        return;
      }
    }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
  return 'ready';
})()
)js";

// The watch's figures, relative to the key press, once it is done; else an empty text.
constexpr const char* kReport = R"js(
(() => {
  const watch = window.veltranePasteWatch;
  if (!watch || !watch.done) return '';
  const since = (time) => (time === null ? null : time - watch.start);
  // The key press counts as a frame: the page was painting then, so the time from it to the
  // first frame after it is a time without a frame too.
  const frames = [watch.start, ...watch.frames.filter((time) => time > watch.start)];
  let longest = 0;
  let longestAt = 0;
  const stalls = [];
  for (let index = 1; index < frames.length; index += 1) {
    const gap = frames[index] - frames[index - 1];
    if (gap > longest) {
      longest = gap;
      longestAt = frames[index - 1] - watch.start;
    }
    if (gap > 100) stalls.push([Math.round(frames[index - 1] - watch.start), Math.round(gap)]);
  }
  return JSON.stringify({ longest, longestAt, stalls: stalls.slice(0, 12), shown: since(watch.shown),
    first: since(watch.first), end: since(watch.end), outcome: watch.outcome.slice(0, 80),
    length: document.querySelector('textarea').value.length, width: watch.width,
    height: watch.height,
    frames: frames.length - 1,
    marks: window.veltraneMarks ? window.veltraneMarks.map(([what, time]) => [what, Math.round(time - watch.start)]) : undefined });
})()
)js";

WebKitWebView* probed_view = nullptr;

void say(const std::string& line) {
  std::fprintf(stderr, "probe %s\n", line.c_str());
  std::fflush(stderr);
}

gboolean poll_report(gpointer);

void report_checked(GObject* view, GAsyncResult* result, gpointer) {
  auto value = veltrane::GRefPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  std::string text;
  if (value) text = veltrane::text_of(veltrane::GCharPtr(jsc_value_to_string(value.get())));
  if (text.empty()) {
    g_timeout_add(200, poll_report, nullptr);
    return;
  }
  say("result " + text);
  _exit(0);
}

gboolean poll_report(gpointer) {
  webkit_web_view_evaluate_javascript(probed_view, kReport, -1, nullptr, nullptr, nullptr,
                                      report_checked, nullptr);
  return G_SOURCE_REMOVE;
}

void watch_started(GObject* view, GAsyncResult* result, gpointer) {
  veltrane::GErrorPtr error;
  auto value = veltrane::GRefPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  if (!value) {
    say("failed " + (error ? error.message() : std::string("no value")));
    _exit(1);
  }
  say("ready");
  g_timeout_add(200, poll_report, nullptr);
}

// Where the window takes Ctrl+V before the web view sees it, the page has no keydown: the
// watch's start is set from here, as the key reaches the window, and the page, idle then, runs
// it before anything of the paste.
gboolean key_pressed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2 || probed_view == nullptr) return TRUE;
  auto* key = static_cast<GdkEventKey*>(g_value_get_boxed(&values[1]));
  const auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == GDK_CONTROL_MASK && (key->keyval == GDK_KEY_v || key->keyval == GDK_KEY_V)) {
    webkit_web_view_evaluate_javascript(
        probed_view,
        "if (window.veltranePasteWatch && window.veltranePasteWatch.start === null)"
        " window.veltranePasteWatch.start = performance.now();",
        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  return TRUE;  // stays for every key press
}

gboolean start_watch(gpointer) {
  webkit_web_view_evaluate_javascript(probed_view, kWatch, -1, nullptr, nullptr, nullptr,
                                      watch_started, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void probe::page_loading(WebKitWebView*) {}

void probe::page_loaded(WebKitWebView* view) {
  probed_view = view;
  g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, key_pressed,
                             nullptr, nullptr);
}

void probe::page_shown(WebKitWebView*) {
  // The page's own scripts have run; the first-start dialog opens just before this.
  g_timeout_add(300, start_watch, nullptr);
}
