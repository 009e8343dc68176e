/*
 * Opens a URL in the system's default handler without waiting for it. The launch context leaves
 * out the rendering variables this process set, and launched reports a failure on standard error.
 */
#include "shell/url_launcher.h"

#include <gio/gio.h>

#include "shell/glib_ptr.h"
#include "shell/rendering.h"

namespace veltrane {
namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes ownership of the copy made in launch_default and frees it when the callback ends.
  GCharPtr url(static_cast<char*>(data));
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri_finish(result, error.out())) {
    // Nobody waits for the answer; the standard error stream is the one place to tell.
    g_printerr("could not open %s: %s\n", url.get(), error.message().c_str());
  }
}

}  // namespace

GRefPtr<GAppLaunchContext> handler_launch_context() {
  auto context = GRefPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  // Each variable this program set is unset, so the handler starts with the environment the user
  // gave.
  for (const std::string& name : rendering_variables_set()) {
    g_app_launch_context_unsetenv(context.get(), name.c_str());
  }
  return context;
}

void GioUrlLauncher::launch_default(std::string url) {
  auto context = handler_launch_context();
  g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, launched,
                                          g_strdup(url.c_str()));
}

}  // namespace veltrane
