#include "shell/web_view.h"

#include "shell/application_origin.h"
#include "shell/bridge_handler.h"
#include "shell/glib_ptr.h"
#include "shell/gobject_ptr.h"
#include "shell/navigation_policy.h"
#include "shell/rendering.h"
#include "shell/scheme_handler.h"

namespace veltrane {
namespace {

inline constexpr const char* kStartUrlKey = "veltrane-start-url";

GObjectPtr<WebKitUserContentManager> page_scripts(const std::vector<std::string_view>& scripts) {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (std::string_view source : scripts) {
    std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);
  }
  return manager;
}

GObjectPtr<WebKitSettings> view_settings(const WindowDefinition& window,
                                         const RenderingChoice& rendering) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), !window.scripts_disabled);
  webkit_settings_set_enable_developer_extras(settings.get(), window.devtools.value_or(false));
  if (window.user_agent) webkit_settings_set_user_agent(settings.get(), window.user_agent->c_str());
  apply_painting_policy(settings.get(), rendering);
  return settings;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  // The page is the whole program; bring it back rather than leave an empty window. What the
  // page held is gone with the process, and the query tells the new page so, to tell the user.
  const char* start = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kStartUrlKey));
  if (start != nullptr) webkit_web_view_load_uri(view, restarted_page_url(start).c_str());
}

}  // namespace

DataFolders web_view_data_folders(std::string_view identifier) {
  std::string name(identifier);
  GCharPtr data(g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr));
  return DataFolders{data.get(), cache.get()};
}

std::string restarted_page_url(std::string_view start_url) {
  std::string url(start_url.substr(0, start_url.find_first_of("?#")));
  return url + "?" + std::string(kRestartedPageQuery);
}

WebKitWebView* create_web_view(const WebViewSetup& setup) {
  auto data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", setup.folders.data.c_str(), "base-cache-directory",
      setup.folders.cache.c_str(), nullptr));
  auto context =
      GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  // The page runs in WebKit's sandbox: its process sees the system's libraries and the data
  // folders above, never the user's files. The GTK 3 API leaves it off unless asked, and only
  // before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  register_application_scheme(context.get(), *setup.files);
  auto manager = page_scripts(setup.page_scripts);
  auto settings = view_settings(*setup.window, setup.rendering);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", manager.get(), "settings",
                                            settings.get(), nullptr));
  connect_bridge_handler(view, *setup.router, setup.window->label, setup.webview_label);
  connect_navigation_policy(view, setup.url_scope, setup.launcher);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  return view;
}

void load_start_page(WebKitWebView* view, std::string_view start_page) {
  std::string url = application_url(start_page);
  g_object_set_data_full(G_OBJECT(view), kStartUrlKey, g_strdup(url.c_str()), g_free);
  webkit_web_view_load_uri(view, url.c_str());
}

}  // namespace veltrane
