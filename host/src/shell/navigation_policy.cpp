#include "shell/navigation_policy.h"

#include <string>

#include "core/url_scope.h"
#include "shell/application_origin.h"
#include "shell/clipboard_text.h"

namespace veltrane {
namespace {

struct Policy {
  const ScopeLists* url_scope;
  UrlLauncher* launcher;
};

// Only what the user asked for leaves the window: a followed link, or a new-window request
// made by a user gesture. A script's own redirect opens nothing.
bool user_followed(WebKitNavigationAction* action, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return webkit_navigation_action_is_user_gesture(action);
  }
  return webkit_navigation_action_get_navigation_type(action) ==
         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the web view's default
  auto* policy = static_cast<Policy*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && has_application_origin(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The one window never opens another; outside addresses never load in it.
  webkit_policy_decision_ignore(decision);
  if (!has_application_origin(target) && policy->launcher != nullptr &&
      user_followed(action, type) && check_url_scope(policy->url_scope, target)) {
    policy->launcher->launch_default(target);
  }
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && uri != nullptr &&
      has_application_origin(uri)) {
    webkit_permission_request_allow(request);
    allow_one_clipboard_read(view);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

void connect_navigation_policy(WebKitWebView* view, const ScopeLists* url_scope,
                               UrlLauncher* launcher) {
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), new Policy{url_scope, launcher},
      [](gpointer data, GClosure*) { delete static_cast<Policy*>(data); }, GConnectFlags{});
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  // The read the permission allows, and the keyboard's paste, find the text other programs copy.
  connect_clipboard_text(view);
}

}  // namespace veltrane
