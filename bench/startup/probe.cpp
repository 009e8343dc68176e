// Preloaded into both programs: notes when the first page load finishes, then reports the
// peak resident memory of the program and of its web process and ends the program.
#include <dlfcn.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

long peak_kib(const std::string& status_file) {
  std::ifstream in(status_file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The sum over the web processes this program started (normally one). They run inside a
// sandbox launcher, so they are grandchildren: every descendant is looked at.
long web_process_peak_kib() {
  struct Process {
    std::string parent, name, status;
  };
  std::map<std::string, Process> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, parent;
    if (!(stat >> pid >> comm >> state >> parent)) continue;
    processes[pid] = {parent, comm, (entry.path() / "status").string()};
  }
  std::set<std::string> ours = {std::to_string(getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, process] : processes) {
      if (ours.contains(process.parent) && ours.insert(pid).second) grew = true;
    }
  }
  long total = 0;
  for (const std::string& pid : ours) {
    const Process& process = processes[pid];
    if (process.name.find("WebKitWebProces") != std::string::npos)
      total += peak_kib(process.status);
  }
  return total;
}

gboolean report(gpointer) {
  std::fprintf(stderr, "probe memory host_kib=%ld web_kib=%ld\n", peak_kib("/proc/self/status"),
               web_process_peak_kib());
  std::fflush(stderr);
  _exit(0);
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool seen = false;
  if (event != WEBKIT_LOAD_FINISHED || seen) return;
  seen = true;
  std::fprintf(stderr, "probe loaded\n");
  std::fflush(stderr);
  // Let the page's scripts settle before memory is read.
  g_timeout_add(1500, report, nullptr);
}

}  // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static auto original = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
  original(view, uri);
}
