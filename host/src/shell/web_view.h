// The main window's web view: its own web context, data folders and sandbox, the application
// scheme, the page scripts at document start, the bridge and the navigation policy.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/embedded_files.h"
#include "core/permission_table.h"
#include "core/platform.h"
#include "core/rendering_choice.h"
#include "core/router.h"
#include "core/window_definition.h"

namespace veltrane {

struct DataFolders {
  std::string data;   // local storage and the rest of the web view's lasting data
  std::string cache;  // what may be thrown away
};

// The user's data and cache folders joined with the application identifier.
DataFolders web_view_data_folders(std::string_view identifier);

struct WebViewSetup {
  const WindowDefinition* window = nullptr;    // user agent, developer tools, scripts switch
  const EmbeddedFileSet* files = nullptr;      // what the application origin serves
  std::vector<std::string_view> page_scripts;  // installed in this order, before the page's
  Router* router = nullptr;
  const ScopeLists* url_scope = nullptr;  // outside links the user may follow
  UrlLauncher* launcher = nullptr;
  DataFolders folders;
  std::string webview_label = "main";
  RenderingChoice rendering;  // how this machine paints the page
};

// A new (floating) web view; everything `setup` points to must outlive it. It loads
// nothing until load_start_page().
WebKitWebView* create_web_view(const WebViewSetup& setup);

// Loads the window definition's start page from the application origin; after its web process
// ended, the view loads restarted_page_url() of it.
void load_start_page(WebKitWebView* view, std::string_view start_page);

// The query that tells a page it was loaded again because the web process before it ended.
inline constexpr std::string_view kRestartedPageQuery = "reload=web-process-ended";

// `start_url` without its query and fragment, with kRestartedPageQuery.
std::string restarted_page_url(std::string_view start_url);

}  // namespace veltrane
