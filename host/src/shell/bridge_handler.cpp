#include "shell/bridge_handler.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "core/fatal.h"
#include "shell/application_origin.h"
#include "shell/bridge_message.h"
#include "shell/clipboard_text.h"
#include "shell/glib_ptr.h"
#include "shell/main_thread.h"
#include "shell/toolkit_ptr.h"

namespace veltrane {
namespace {

struct BridgeEndpoint {
  WebKitWebView* view;  // not owned: the endpoint lives as long as the view
  Router* router;
  std::string window_label;
  std::string webview_label;
  std::string key;  // known to the top document of the view only
};

// The message handler is reachable from every frame of the page, sandboxed frames of no
// origin included, and a message tells neither its frame nor its origin. So the top document
// alone gets a key, through a script injected into the top frame only: it wraps each message
// as {key, message}. A message without the key comes from a frame and is not heard.
constexpr const char* kTopDocumentKeyScript = R"JS((function (key) {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.veltrane;
  if (!handler) return;
  // The prototype belongs to this document's global object, so no frame's handler changes.
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  Object.defineProperty(prototype, 'postMessage', {
    value: function postMessage(message) {
      return post.call(this, { key: key, message: message });
    },
    writable: true,
    enumerable: true,
    configurable: true,
  });
})()JS";

// 128 random bits from the kernel, as hexadecimal text.
std::string new_top_document_key() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      fatal_failure("no random bytes for the bridge key: " + std::string(strerror(errno)));
    filled += static_cast<std::size_t>(got);
  }
  std::string key;
  for (unsigned char byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    key += pair;
  }
  return key;
}

// Every error text the page gets goes through here. WebKit settles a reply whose error message
// is not UTF-8 as a success, so a failed write into a folder whose name is not UTF-8 would read
// as a save; each invalid byte becomes U+FFFD, as in the paths that the page is given.
void reject_in_page(WebKitScriptMessageReply* reply, const std::string& error) {
  if (g_utf8_validate(error.data(), static_cast<gssize>(error.size()), nullptr)) {
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return;
  }
  GCharPtr valid(g_utf8_make_valid(error.data(), static_cast<gssize>(error.size())));
  webkit_script_message_reply_return_error_message(reply, valid.get());
}

// The call inside a message of the top document; null for any other message.
GRefPtr<JSCValue> top_document_call(JSCValue* value, const std::string& key) {
  if (!jsc_value_is_object(value)) return {};
  auto sent_key = GRefPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "key"));
  if (!sent_key || !jsc_value_is_string(sent_key.get())) return {};
  if (text_of(GCharPtr(jsc_value_to_string(sent_key.get()))) != key) return {};
  return GRefPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "message"));
}

// One pending answer to the page. WebKit expects it, and the release of its reply and
// context, on the main thread; reply_on_main_thread carries both there.
class PageAnswer final : public ReplyTarget {
 public:
  PageAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
      : context_(GRefPtr<JSCContext>::ref(context)),
        reply_(GRefPtr<WebKitScriptMessageReply>::ref(reply)) {}
  PageAnswer(const PageAnswer&) = delete;
  PageAnswer& operator=(const PageAnswer&) = delete;

  void resolve(const nlohmann::json& value) override {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto result = GRefPtr<JSCValue>::adopt(jsc_value_new_from_json(context_.get(), text.c_str()));
    if (!result) {
      reject_in_page(reply_.get(), "the host's answer is not JSON");
      return;
    }
    webkit_script_message_reply_return_value(reply_.get(), result.get());
  }
  void reject(const std::string& error) override { reject_in_page(reply_.get(), error); }

 private:
  GRefPtr<JSCContext> context_;
  GRefPtr<WebKitScriptMessageReply> reply_;  // let go of before the context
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
      reject_in_page(reply, foreign_sender_error(sender));
      return TRUE;
    }
    auto sent = top_document_call(value, endpoint->key);
    // A frame's message gets no answer of the host's (WebKit settles it with undefined) and
    // reaches nothing.
    if (!sent) return TRUE;
    auto call = decode_bridge_message(message_text(sent.get()));
    if (!call) {
      reject_in_page(reply, call.error());
      return TRUE;
    }
    // The clipboard's read belongs to the shell, which alone knows whether the web view let the
    // page read.
    if (call->command == kReadClipboardText) {
      answer_clipboard_read(endpoint->view, reply_to_page(reply, jsc_value_get_context(value)));
      return TRUE;
    }
    endpoint->router->route(
        Invocation{std::move(call->command), std::move(call->args), endpoint->window_label,
                   endpoint->webview_label, OriginKind::kLocal},
        reply_to_page(reply, jsc_value_get_context(value)));
  } catch (const std::exception& error) {
    // No exception may cross into WebKit; the call fails and the host goes on.
    reject_in_page(reply, error.what());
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
  auto* endpoint = new BridgeEndpoint{view, &router, std::move(window_label),
                                      std::move(webview_label), new_top_document_key()};
  // The page's scripts run after every injected one, and the wrapper acts at each call, so its
  // place among the injected scripts does not matter.
  std::string script = std::string(kTopDocumentKeyScript) + "\"" + endpoint->key + "\");\n";
  auto key_script = GRefPtr<WebKitUserScript>::adopt(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, key_script.get());
  g_signal_connect_data(
      manager, "script-message-with-reply-received::veltrane", G_CALLBACK(on_message), endpoint,
      [](gpointer data, GClosure*) { delete static_cast<BridgeEndpoint*>(data); }, GConnectFlags{});
}

}  // namespace veltrane
