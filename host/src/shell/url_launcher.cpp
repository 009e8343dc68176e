#include "shell/url_launcher.h"

#include <gio/gio.h>

namespace veltrane {
namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* url = static_cast<char*>(data);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    // Nobody waits for the answer; the standard error stream is the one place to tell.
    g_printerr("could not open %s: %s\n", url, error->message);
    g_error_free(error);
  }
  g_free(url);
}

}  // namespace

void GioUrlLauncher::launch_default(std::string url) {
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, launched,
                                          g_strdup(url.c_str()));
}

}  // namespace veltrane
