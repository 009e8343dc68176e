// Preloaded into both programs. It notes when the page commits and when it first shows translated
// (the page's "i18n-pending" class is gone; a page without it shows at its load), and puts a
// script at the start of the page that notes, in the page's own clock, when each style sheet,
// script and picture has loaded, when the dialog opens, when the translation lands and when the
// first frame after it has been painted. Then, by the mode that VELTRANE_PROBE names:
//   startup (default)  reports that timeline and the peak resident memory of the program and of
//                      every process it started, and ends the program;
//   idle               optionally closes the open dialogs (VELTRANE_PROBE_DIALOG=closed) or
//                      unmaps the window (VELTRANE_PROBE_WINDOW=unmapped), lets the page settle,
//                      and reports the CPU time and the resident memory of all those processes
//                      over the next 10 s of waiting, with the updates of the view that the web
//                      process sent (how many, and the pixels and bounds they covered), and the
//                      CPU time of the settling apart; then ends the program;
//   processes          once the page has settled, reports each of those processes: its name, peak
//                      and present resident memory, proportional memory, and which GL drivers
//                      it maps; then ends the program.
// It removes itself from LD_PRELOAD, so that the processes the program starts run unprobed (a
// sandboxed web process could not open it anyway).
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/page_shown.h"
#include "shell/toolkit_ptr.h"

namespace {

constexpr int kSettleMs = 1500;
// A scrollable page settles later: WebKit shows its overlay scroll bars when they are added and
// after a change of the page (a dialog closing), holds them 2 s and fades them over 3 s, drawing
// at 60 frames a second. Waiting begins once that is over.
constexpr int kIdleSettleMs = 7000;
constexpr int kIdleMs = 10000;

struct Process {
  std::string parent, name, dir;
  long long ticks = 0;  // user + system CPU time, in clock ticks
};

// This program and every process below it: the web processes run inside a sandbox launcher,
// so they are grandchildren.
std::map<std::string, Process> our_processes() {
  std::map<std::string, Process> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state, parent, skip;
    rest >> state >> parent;
    for (int field = 5; field < 14; ++field) rest >> skip;  // up to utime (field 14)
    long long user = 0, system = 0;
    rest >> user >> system;
    all[name] = {parent, text.substr(open + 1, close - open - 1), entry.path().string(),
                 user + system};
  }
  std::map<std::string, Process> ours;
  std::string self = std::to_string(getpid());
  if (all.contains(self)) ours[self] = all[self];
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, process] : all) {
      if (ours.contains(process.parent) && ours.emplace(pid, process).second) grew = true;
    }
  }
  return ours;
}

long status_kib(const std::string& dir, const char* key) {
  std::ifstream in(dir + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}

// "host=… web=… network=… all=…" of one /proc/<pid>/status field, in KiB.
std::string memory_line(const char* key) {
  long host = 0, web = 0, network = 0, all = 0;
  std::string self = std::to_string(getpid());
  for (const auto& [pid, process] : our_processes()) {
    long kib = status_kib(process.dir, key);
    all += kib;
    if (pid == self) host += kib;
    if (process.name.starts_with("WebKitWebProces")) web += kib;
    if (process.name.starts_with("WebKitNetworkPr")) network += kib;
  }
  char text[160];
  std::snprintf(text, sizeof text, "host_kib=%ld web_kib=%ld network_kib=%ld all_kib=%ld", host,
                web, network, all);
  return text;
}

long long total_ticks() {
  long long ticks = 0;
  for (const auto& [pid, process] : our_processes()) ticks += process.ticks;
  return ticks;
}

// CPU time in clock ticks of the program itself, its web processes and its network processes.
struct Ticks {
  long long host = 0, web = 0, network = 0;
};

Ticks ticks_by_kind() {
  Ticks ticks;
  std::string self = std::to_string(getpid());
  for (const auto& [pid, process] : our_processes()) {
    if (pid == self) ticks.host += process.ticks;
    if (process.name.starts_with("WebKitWebProces")) ticks.web += process.ticks;
    if (process.name.starts_with("WebKitNetworkPr")) ticks.network += process.ticks;
  }
  return ticks;
}

void say(const std::string& line) {
  std::fprintf(stderr, "probe %s\n", line.c_str());
  std::fflush(stderr);
}

WebKitWebView* probed_view = nullptr;
long long ticks_at_start = 0;
long long ticks_at_settle = 0;
Ticks kinds_at_start;
gint64 idle_started_us = 0;
gint64 settle_started_us = 0;

// Each request of the page's files as the program's own handler sees it: the path, and when it
// came in and was answered, in milliseconds after the page's commit (index.html comes before it).
struct Request {
  std::string path;
  gint64 asked_us = 0, answered_us = 0;
};
std::map<WebKitURISchemeRequest*, Request> requests_open;
std::vector<Request> requests_done;

std::string requests_json() {
  std::string text = "[";
  for (const Request& request : requests_done) {
    char times[64];
    std::snprintf(times, sizeof times, ",%.1f,%.1f]",
                  static_cast<double>(request.asked_us - probe::committed_us()) / 1e3,
                  static_cast<double>(request.answered_us - probe::committed_us()) / 1e3);
    text += (text.size() > 1 ? ",[\"" : "[\"") + request.path + "\"" + times;
  }
  return text + "]";
}
std::string dialog_state = "none";
std::string running_animations = "unknown";

// The updates of the view that the web process sends while the wait is measured: each one asks
// GTK to draw a region of the view again.
struct Damage {
  bool counting = false;
  long updates = 0;
  long long pixels = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // bounds of all of them
  void add(int x, int y, int width, int height) {
    if (!counting || width <= 0 || height <= 0) return;
    bool first = updates == 0;
    left = first ? x : std::min(left, x);
    top = first ? y : std::min(top, y);
    right = first ? x + width : std::max(right, x + width);
    bottom = first ? y + height : std::max(bottom, y + height);
    ++updates;
    pixels += static_cast<long long>(width) * height;
  }
} damage;

// Put at the start of every page: notes the page's own steps in its clock (milliseconds since its
// navigation began) and leaves them, with the navigation's and each file's timing, for
// kReadTimeline.
constexpr const char* kTimelineScript = R"JS((() => {
  const timeline = { loads: [] };
  const now = () => Math.round(performance.now() * 10) / 10;
  Object.defineProperty(window, '__startupTimeline', { value: timeline });
  document.addEventListener('load', (event) => {
    const url = event.target.currentSrc || event.target.src || event.target.href;
    if (url) timeline.loads.push([new URL(url).pathname, now()]);
  }, true);
  const painted = () => {
    timeline.translated ??= now();
    requestAnimationFrame(() => requestAnimationFrame(() => { timeline.painted = now(); }));
  };
  new MutationObserver((records, observer) => {
    for (const record of records) {
      if (record.target === document.documentElement) {
        if (!record.target.classList.contains('i18n-pending')) { observer.disconnect(); painted(); }
      } else if (record.target.open && timeline.dialog === undefined) {
        timeline.dialog = now();
      }
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class', 'open'] });
  document.addEventListener('DOMContentLoaded', () => {
    timeline.contentLoaded = now();
    if (!document.documentElement.classList.contains('i18n-pending')) painted();
  });
})();)JS";

constexpr const char* kReadTimeline = R"JS(JSON.stringify((() => {
  const navigation = performance.getEntriesByType('navigation')[0] || {};
  const files = performance.getEntriesByType('resource').map((entry) => [
    new URL(entry.name).pathname, Math.round(entry.startTime * 10) / 10,
    Math.round(entry.responseEnd * 10) / 10]);
  return { ...window.__startupTimeline, files, response: navigation.responseEnd,
    interactive: navigation.domInteractive };
})()))JS";

// The GL parts of a process's mappings: the dispatch libraries, Mesa's drivers and LLVM.
std::string gl_libraries(const std::string& dir) {
  static constexpr const char* kNames[] = {"libGLX_mesa", "libEGL_mesa",   "libGLX.so", "libEGL.so",
                                           "libGL.so",    "libGLdispatch", "libepoxy",  "_dri.so",
                                           "libgallium",  "libLLVM",       "libglapi",  "libgbm"};
  std::set<std::string> found;
  std::ifstream in(dir + "/maps");
  std::string line;
  while (std::getline(in, line)) {
    auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    std::string file = line.substr(slash + 1);
    for (const char* name : kNames) {
      if (file.find(name) != std::string::npos) found.insert(file);
    }
  }
  std::string text;
  for (const auto& file : found) text += (text.empty() ? "" : ",") + file;
  return text.empty() ? "none" : text;
}

// Resident and proportional memory of the GL parts' mappings, in KiB.
std::pair<long, long> gl_memory_kib(const std::string& dir) {
  static constexpr const char* kDrivers[] = {"libGLX_mesa", "libEGL_mesa", "_dri.so",
                                             "libgallium",  "libLLVM",     "libglapi"};
  long rss = 0, pss = 0;
  bool counting = false;
  std::ifstream in(dir + "/smaps");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      counting = false;
      for (const char* name : kDrivers) counting = counting || line.find(name) != std::string::npos;
    } else if (counting && line.rfind("Rss:", 0) == 0) {
      rss += std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (counting && line.rfind("Pss:", 0) == 0) {
      pss += std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return {rss, pss};
}

long rollup_kib(const std::string& dir, const char* key) {
  std::ifstream in(dir + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}

gboolean report_processes(gpointer) {
  long all_hwm = 0, all_rss = 0, all_pss = 0, all_gl_rss = 0, all_gl_pss = 0;
  for (const auto& [pid, process] : our_processes()) {
    long hwm = status_kib(process.dir, "VmHWM:"), rss = status_kib(process.dir, "VmRSS:");
    long pss = rollup_kib(process.dir, "Pss:");
    auto [gl_rss, gl_pss] = gl_memory_kib(process.dir);
    all_hwm += hwm;
    all_rss += rss;
    all_pss += pss;
    all_gl_rss += gl_rss;
    all_gl_pss += gl_pss;
    char text[240];
    std::snprintf(text, sizeof text,
                  "process pid=%s name=%s hwm_kib=%ld rss_kib=%ld pss_kib=%ld gl_rss_kib=%ld "
                  "gl_pss_kib=%ld gl=",
                  pid.c_str(), process.name.c_str(), hwm, rss, pss, gl_rss, gl_pss);
    say(text + gl_libraries(process.dir));
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "processes hwm_kib=%ld rss_kib=%ld pss_kib=%ld gl_rss_kib=%ld gl_pss_kib=%ld",
                all_hwm, all_rss, all_pss, all_gl_rss, all_gl_pss);
  say(text);
  _exit(0);
}

void timeline_read(GObject* view, GAsyncResult* result, gpointer) {
  auto value = veltrane::GRefPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  if (value) {
    say("timeline " + veltrane::text_of(veltrane::GCharPtr(jsc_value_to_string(value.get()))));
    say("requests " + requests_json());
  }
  say("memory " + memory_line("VmHWM:"));
  _exit(0);
}

gboolean report_memory(gpointer) {
  webkit_web_view_evaluate_javascript(probed_view, kReadTimeline, -1, nullptr, nullptr, nullptr,
                                      timeline_read, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean report_idle(gpointer) {
  double seconds = static_cast<double>(total_ticks() - ticks_at_start) / sysconf(_SC_CLK_TCK);
  double waited = static_cast<double>(g_get_monotonic_time() - idle_started_us) / 1e6;
  double settling = static_cast<double>(ticks_at_start - ticks_at_settle) / sysconf(_SC_CLK_TCK);
  double settled = static_cast<double>(idle_started_us - settle_started_us) / 1e6;
  Ticks kinds = ticks_by_kind();
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  char text[480];
  std::snprintf(
      text, sizeof text,
      "idle cpu_s=%.3f waited_s=%.3f dialog=%s animations=%s settle_cpu_s=%.3f "
      "settle_s=%.3f updates=%ld update_px=%lld update_bounds=%dx%d+%d+%d host_cpu_s=%.3f "
      "web_cpu_s=%.3f network_cpu_s=%.3f ",
      seconds, waited, dialog_state.c_str(), running_animations.c_str(), settling, settled,
      damage.updates, damage.pixels, damage.right - damage.left, damage.bottom - damage.top,
      damage.left, damage.top, (kinds.host - kinds_at_start.host) / tick,
      (kinds.web - kinds_at_start.web) / tick, (kinds.network - kinds_at_start.network) / tick);
  say(text + memory_line("VmRSS:"));
  _exit(0);
}

void dialog_checked(GObject* view, GAsyncResult* result, gpointer) {
  auto value = veltrane::GRefPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  if (value) {
    // "open 3": the dialog's state and the running animations
    std::string both = veltrane::text_of(veltrane::GCharPtr(jsc_value_to_string(value.get())));
    auto space = both.find(' ');
    dialog_state = both.substr(0, space);
    if (space != std::string::npos) running_animations = both.substr(space + 1);
  }
}

gboolean start_idle(gpointer) {
  // The open dialogs and the running animations as the wait begins, so that a figure always
  // says what lay on the page and what moved on it.
  webkit_web_view_evaluate_javascript(
      probed_view,
      "(document.querySelector('dialog[open]') ? 'open' : 'closed') + ' ' + "
      "document.getAnimations().filter((a) => a.playState === 'running').length",
      -1, nullptr, nullptr, nullptr, dialog_checked, nullptr);
  ticks_at_start = total_ticks();
  kinds_at_start = ticks_by_kind();
  idle_started_us = g_get_monotonic_time();
  damage.counting = true;
  g_timeout_add(kIdleMs, report_idle, nullptr);
  return G_SOURCE_REMOVE;
}

void after_shown() {
  const char* mode = g_getenv("VELTRANE_PROBE");
  if (mode != nullptr && std::strcmp(mode, "processes") == 0) {
    g_timeout_add(kIdleSettleMs, report_processes, nullptr);
    return;
  }
  if (mode == nullptr || std::strcmp(mode, "idle") != 0) {
    // Let the page's scripts settle before the peak memory is read.
    g_timeout_add(kSettleMs, report_memory, nullptr);
    return;
  }
  ticks_at_settle = total_ticks();
  settle_started_us = g_get_monotonic_time();
  const char* dialog = g_getenv("VELTRANE_PROBE_DIALOG");
  if (dialog != nullptr && std::strcmp(dialog, "closed") == 0) {
    webkit_web_view_evaluate_javascript(
        probed_view, "for (const d of document.querySelectorAll('dialog[open]')) d.close();", -1,
        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  const char* window = g_getenv("VELTRANE_PROBE_WINDOW");
  if (window != nullptr && std::strcmp(window, "unmapped") == 0) {
    // As a window manager minimises it: the window is unmapped and marked iconified (an unmapped
    // window's state changes at once, with no window manager needed).
    GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(probed_view)));
    gdk_window_hide(shown);
    gdk_window_iconify(shown);
  }
  g_timeout_add(kIdleSettleMs, start_idle, nullptr);
}

}  // namespace

void probe::page_loading(WebKitWebView* view) {
  auto script = veltrane::GRefPtr<WebKitUserScript>::adopt(
      webkit_user_script_new(kTimelineScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         script.get());
}

void probe::page_loaded(WebKitWebView* view) {
  say("loaded");
  probed_view = view;
}

void probe::page_shown(WebKitWebView*) {
  // CPU time of all the program's processes from their start to the shown page, and the time
  // from the page's commit to it.
  char text[96];
  std::snprintf(text, sizeof text, "shown cpu_s=%.3f after_commit_ms=%.1f",
                static_cast<double>(total_ticks()) / sysconf(_SC_CLK_TCK),
                static_cast<double>(g_get_monotonic_time() - probe::committed_us()) / 1e3);
  say(text);
  after_shown();
}

void note_answer(WebKitURISchemeRequest* request) {
  auto found = requests_open.find(request);
  if (found == requests_open.end()) return;
  found->second.answered_us = g_get_monotonic_time();
  requests_done.push_back(std::move(found->second));
  requests_open.erase(found);
}

struct Scheme {
  WebKitURISchemeRequestCallback callback;
  gpointer data;
};

void note_request(WebKitURISchemeRequest* request, gpointer data) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  requests_open[request] = {path == nullptr ? "" : path, g_get_monotonic_time(), 0};
  auto* scheme = static_cast<Scheme*>(data);
  scheme->callback(request, scheme->data);
}

// Every page file the program serves passes through its handler: noted on its way in and out.
extern "C" void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* name,
                                                       WebKitURISchemeRequestCallback callback,
                                                       gpointer data, GDestroyNotify destroy) {
  using Register = void (*)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback,
                            gpointer, GDestroyNotify);
  static auto original =
      reinterpret_cast<Register>(dlsym(RTLD_NEXT, "webkit_web_context_register_uri_scheme"));
  (void)destroy;  // the context lives as long as the program: nothing is handed back
  original(context, name, note_request, new Scheme{callback, data}, nullptr);
}

extern "C" void webkit_uri_scheme_request_finish(WebKitURISchemeRequest* request,
                                                 GInputStream* stream, gint64 length,
                                                 const gchar* type) {
  using Finish = void (*)(WebKitURISchemeRequest*, GInputStream*, gint64, const gchar*);
  static auto original =
      reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish"));
  note_answer(request);
  original(request, stream, length, type);
}

extern "C" void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                               WebKitURISchemeResponse* response) {
  using Finish = void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*);
  static auto original =
      reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response"));
  note_answer(request);
  original(request, response);
}

// The web process's updates of a view that paints without compositing reach GTK as regions to
// draw again; counted while the wait is measured.
extern "C" void gtk_widget_queue_draw_region(GtkWidget* widget, const cairo_region_t* region) {
  using QueueRegion = void (*)(GtkWidget*, const cairo_region_t*);
  static auto original =
      reinterpret_cast<QueueRegion>(dlsym(RTLD_NEXT, "gtk_widget_queue_draw_region"));
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
      cairo_rectangle_int_t rectangle;
      cairo_region_get_rectangle(region, i, &rectangle);
      damage.add(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    }
  }
  original(widget, region);
}

extern "C" void gtk_widget_queue_draw_area(GtkWidget* widget, gint x, gint y, gint width,
                                           gint height) {
  using QueueArea = void (*)(GtkWidget*, gint, gint, gint, gint);
  static auto original =
      reinterpret_cast<QueueArea>(dlsym(RTLD_NEXT, "gtk_widget_queue_draw_area"));
  if (WEBKIT_IS_WEB_VIEW(widget)) damage.add(x, y, width, height);
  original(widget, x, y, width, height);
}
