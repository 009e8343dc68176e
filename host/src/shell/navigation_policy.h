// What the web view may load and which permissions the page gets.
#pragma once

#include <webkit2/webkit2.h>

#include "core/permission_table.h"
#include "core/platform.h"

namespace veltrane {

// Refuses every navigation and frame load outside the application origin, so no foreign
// document ever sits in the window. A link the user follows to an outside address within
// `url_scope` goes to `launcher` (the system's handler) instead. Allows the clipboard read of
// a page of the application origin and denies every other permission request; text another
// program copied is offered to that read as text/plain (see clipboard_text.h). Both pointers
// must outlive `view`; `url_scope` may be null (nothing goes outside).
void connect_navigation_policy(WebKitWebView* view, const ScopeLists* url_scope,
                               UrlLauncher* launcher);

}  // namespace veltrane
