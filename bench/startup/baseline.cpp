// The bare baseline: a GTK 3 window of the program's size with one WebKitGTK view, nothing set
// but the platform's defaults. Given a folder, it loads that folder's start page, every file of
// it held in memory, read before the window opens; without one it shows a small still page.
// With --sandbox its web process runs in WebKit's sandbox, as the program's does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "shell/glib_ptr.h"

namespace {

// main fills this map before the application runs, and nothing changes it afterwards. activate
// gives the view its own web context, with a "baseline" scheme whose handler is serve. serve
// answers each request from the map, and type_of picks the content type. Because the map's strings
// never move once the window is up, the streams handed to WebKit can point straight into them.
std::map<std::string, std::string> files;  // "/css/main.css" -> bytes
bool sandboxed = false;

constexpr const char* kStillPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Baseline</title>"
    "</head><body><h1>A still page</h1><p>Nothing on this page moves, and no script runs."
    "</p></body></html>";

const char* type_of(const std::string& path) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html"}, {".css", "text/css"},      {".js", "text/javascript"},
      {".png", "image/png"},  {".svg", "image/svg+xml"}, {".xml", "text/xml"}};
  // Only the text from the last dot counts. "/js/app.min.js" gives ".js". A path with no dot, or
  // an extension missing from the table, is sent as text/html.
  auto dot = path.rfind('.');
  auto found = dot == std::string::npos ? types.end() : types.find(path.substr(dot));
  return found == types.end() ? "text/html" : found->second;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // Any path not in the map also gets the start page's bytes.
  if (path.empty() || path == "/") path = "/index.html";
  auto found = files.find(path);
  if (found == files.end()) found = files.find("/index.html");
  // With no destroy function the stream reads the string's bytes in place without copying them,
  // which holds up only because the map outlives every request.
  auto stream = veltrane::GRefPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(found->second.data(), found->second.size(), nullptr));
  // The type comes from the key that was found, so a fallback is sent as the start page's type.
  webkit_uri_scheme_request_finish(request, stream.get(), found->second.size(),
                                   type_of(found->first));
}

void activate(GtkApplication* application, gpointer) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  auto context = veltrane::GRefPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  if (sandboxed) webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  webkit_web_context_register_uri_scheme(context.get(), "baseline", serve, nullptr, nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "baseline://localhost/index.html");
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  // --sandbox is taken only as the first argument. Dropping it leaves the folder at argv[1] either
  // way: "--sandbox ui" becomes argc 2 with argv[1] "ui".
  if (argc > 1 && std::string(argv[1]) == "--sandbox") {
    sandboxed = true;
    --argc;
    ++argv;
  }
  if (argc > 2) {
    g_printerr("usage: %s [--sandbox] [interface folder]\n", argv[0]);
    return 2;
  }
  if (argc < 2) files["/index.html"] = kStillPage;
  std::filesystem::path root(argc < 2 ? "" : argv[1]);
  // With no folder, the default-constructed iterator is already the end, so the loop runs zero
  // times.
  for (const auto& entry : argc < 2 ? std::filesystem::recursive_directory_iterator()
                                    : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string key(1, '/');
    // For root "ui", the file "ui/css/main.css" becomes "/css/main.css".
    key.append(std::filesystem::relative(entry.path(), root).generic_string());
    files[key] = bytes.str();
  }
  auto application = veltrane::GRefPtr<GtkApplication>::adopt(
      gtk_application_new("org.example.startup.baseline", G_APPLICATION_NON_UNIQUE));
  g_signal_connect(application.get(), "activate", G_CALLBACK(activate), nullptr);
  // No arguments are passed on, so GApplication never tries to handle the folder as a file or an
  // option.
  return g_application_run(G_APPLICATION(application.get()), 0, nullptr);
}
