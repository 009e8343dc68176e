// The host end of the bridge: the script message handler "veltrane" with reply.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/router.h"

namespace veltrane {

inline constexpr const char* kBridgeHandlerName = "veltrane";

// Rejection of a message whose sender is not a document of the application origin.
std::string foreign_sender_error(std::string_view sender_uri);

// Receives every message that a page of `view` posts to
// window.webkit.messageHandlers.veltrane, checks that the view shows a document of the
// application origin, hears only its top document (a frame's message gets no answer of the
// host's and reaches nothing), decodes {cmd, args}, routes the call through `router` as coming from
// window `window_label` and answers the page's promise with the value or the exact error text.
// `router` must outlive `view`.
void connect_bridge_handler(WebKitWebView* view, Router& router, std::string window_label,
                            std::string webview_label);

}  // namespace veltrane
