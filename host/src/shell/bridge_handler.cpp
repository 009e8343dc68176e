#include "shell/bridge_handler.h"

#include <exception>
#include <memory>

#include "shell/application_origin.h"
#include "shell/bridge_message.h"
#include "shell/glib_ptr.h"
#include "shell/gobject_ptr.h"
#include "shell/main_thread.h"

namespace veltrane {
namespace {

struct BridgeEndpoint {
  WebKitWebView* view;  // not owned: the endpoint lives as long as the view
  Router* router;
  std::string window_label;
  std::string webview_label;
};

// One pending answer to the page. WebKit expects it, and the release of its reply and
// context, on the main thread; reply_on_main_thread carries both there.
class PageAnswer final : public ReplyTarget {
 public:
  PageAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::sink(context)) {}
  PageAnswer(const PageAnswer&) = delete;
  PageAnswer& operator=(const PageAnswer&) = delete;
  ~PageAnswer() override { webkit_script_message_reply_unref(reply_); }

  void resolve(const nlohmann::json& value) override {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto result =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context_.get(), text.c_str()));
    if (!result) {
      webkit_script_message_reply_return_error_message(reply_, "the host's answer is not JSON");
      return;
    }
    webkit_script_message_reply_return_value(reply_, result.get());
  }
  void reject(const std::string& error) override {
    webkit_script_message_reply_return_error_message(reply_, error.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

ReplyPtr reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context) {
  return reply_on_main_thread(std::make_unique<PageAnswer>(reply, context));
}

std::string message_text(JSCValue* value) { return text_of(GCharPtr(jsc_value_to_json(value, 0))); }

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* endpoint = static_cast<BridgeEndpoint*>(data);
  try {
    // A message carries no origin of its own; the document the view shows is the sender.
    const char* uri = webkit_web_view_get_uri(endpoint->view);
    std::string sender = uri != nullptr ? uri : "";
    if (!has_application_origin(sender)) {
      webkit_script_message_reply_return_error_message(reply, foreign_sender_error(sender).c_str());
      return TRUE;
    }
    auto call = decode_bridge_message(message_text(value));
    if (!call) {
      webkit_script_message_reply_return_error_message(reply, call.error().c_str());
      return TRUE;
    }
    endpoint->router->route(
        Invocation{std::move(call->command), std::move(call->args), endpoint->window_label,
                   endpoint->webview_label, OriginKind::kLocal},
        reply_to_page(reply, jsc_value_get_context(value)));
  } catch (const std::exception& error) {
    // No exception may cross into WebKit; the call fails and the host goes on.
    webkit_script_message_reply_return_error_message(reply, error.what());
  }
  return TRUE;
}

}  // namespace

std::string foreign_sender_error(std::string_view sender_uri) {
  return "calls to the host are accepted only from veltrane://localhost, not from " +
         std::string(sender_uri.empty() ? "an unknown document" : sender_uri);
}

void connect_bridge_handler(WebKitWebView* view, Router& router, std::string window_label,
                            std::string webview_label) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
  auto* endpoint =
      new BridgeEndpoint{view, &router, std::move(window_label), std::move(webview_label)};
  g_signal_connect_data(
      manager, "script-message-with-reply-received::veltrane", G_CALLBACK(on_message), endpoint,
      [](gpointer data, GClosure*) { delete static_cast<BridgeEndpoint*>(data); }, GConnectFlags{});
}

}  // namespace veltrane
