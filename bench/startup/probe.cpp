// Preloaded into both programs. It notes when the page first shows translated (the page's
// "i18n-pending" class is gone; a page without it shows at its load), then, by the mode that
// VELTRANE_PROBE names:
//   startup (default)  reports the peak resident memory of the program and of every process it
//                      started, and ends the program;
//   idle               optionally closes the open dialogs (VELTRANE_PROBE_DIALOG=closed), lets
//                      the page settle, and reports the CPU time and the resident memory of all
//                      those processes over the next 10 s of waiting, and the CPU time of the
//                      settling apart; then ends the program;
//   processes          once the page has settled, reports each of those processes: its name, peak
//                      and present resident memory, proportional memory, and which GL drivers
//                      it maps; then ends the program.
// It removes itself from LD_PRELOAD, so that the processes the program starts run unprobed (a
// sandboxed web process could not open it anyway).
#include <unistd.h>
#include <webkit2/webkit2.h>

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

#include "../support/page_shown.h"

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

void say(const std::string& line) {
  std::fprintf(stderr, "probe %s\n", line.c_str());
  std::fflush(stderr);
}

WebKitWebView* probed_view = nullptr;
long long ticks_at_start = 0;
long long ticks_at_settle = 0;
gint64 idle_started_us = 0;
gint64 settle_started_us = 0;
std::string dialog_state = "none";
std::string running_animations = "unknown";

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

gboolean report_memory(gpointer) {
  say("memory " + memory_line("VmHWM:"));
  _exit(0);
}

gboolean report_idle(gpointer) {
  double seconds = static_cast<double>(total_ticks() - ticks_at_start) / sysconf(_SC_CLK_TCK);
  double waited = static_cast<double>(g_get_monotonic_time() - idle_started_us) / 1e6;
  double settling = static_cast<double>(ticks_at_start - ticks_at_settle) / sysconf(_SC_CLK_TCK);
  double settled = static_cast<double>(idle_started_us - settle_started_us) / 1e6;
  char text[200];
  std::snprintf(text, sizeof text,
                "idle cpu_s=%.3f waited_s=%.3f dialog=%s animations=%s settle_cpu_s=%.3f "
                "settle_s=%.3f ",
                seconds, waited, dialog_state.c_str(), running_animations.c_str(), settling,
                settled);
  say(text + memory_line("VmRSS:"));
  _exit(0);
}

void dialog_checked(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    std::string both = text;  // "open 3": the dialog's state and the running animations
    auto space = both.find(' ');
    dialog_state = both.substr(0, space);
    if (space != std::string::npos) running_animations = both.substr(space + 1);
    g_free(text);
    g_object_unref(value);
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
  idle_started_us = g_get_monotonic_time();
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
  g_timeout_add(kIdleSettleMs, start_idle, nullptr);
}

}  // namespace

void probe::page_loaded(WebKitWebView* view) {
  say("loaded");
  probed_view = view;
}

void probe::page_shown(WebKitWebView*) {
  // CPU time of all the program's processes from their start to the shown page.
  char text[64];
  std::snprintf(text, sizeof text, "shown cpu_s=%.3f",
                static_cast<double>(total_ticks()) / sysconf(_SC_CLK_TCK));
  say(text);
  after_shown();
}
