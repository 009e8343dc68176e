#include "shell/clipboard_text.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/glib_ptr.h"
#include "shell/toolkit_ptr.h"

namespace veltrane {
namespace {

// How long after the web view let the page read the clipboard the host still answers the read.
constexpr gint64 kReadAllowedMicroseconds = 10 * G_USEC_PER_SEC;

// The names of text that the host reads, best first, and how their bytes are encoded.
enum class Encoding { kUtf8, kLatin1, kX11Text };
struct TextName {
  const char* name;
  Encoding encoding;
};
constexpr std::array<TextName, 6> kTextNames = {{
    {"text/plain;charset=utf-8", Encoding::kUtf8},
    {"UTF8_STRING", Encoding::kUtf8},
    {"text/plain", Encoding::kUtf8},
    {"STRING", Encoding::kLatin1},
    {"COMPOUND_TEXT", Encoding::kX11Text},
    {"TEXT", Encoding::kX11Text},
}};

// The clipboard's text as bytes that are meant as UTF-8 (some may not be); nothing when the
// clipboard holds no text.
using TextDone = std::function<void(std::optional<std::string> bytes)>;

struct TextRequest {
  TextDone done;
  Encoding encoding = Encoding::kUtf8;
};

std::optional<std::string> bytes_of(GtkSelectionData* data, Encoding encoding) {
  const int length = gtk_selection_data_get_length(data);
  if (length < 0) return std::nullopt;
  const auto* raw = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  std::string bytes(raw != nullptr ? raw : "",
                    raw != nullptr ? static_cast<std::size_t>(length) : 0);
  switch (encoding) {
    case Encoding::kUtf8:
      return bytes;
    case Encoding::kLatin1: {
      // Every byte is a character in Latin-1, so the conversion cannot fail.
      GCharPtr converted(g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                   "ISO-8859-1", nullptr, nullptr, nullptr));
      return converted ? std::optional(text_of(converted)) : std::nullopt;
    }
    case Encoding::kX11Text: {
      auto* text = reinterpret_cast<char*>(gtk_selection_data_get_text(data));
      GCharPtr owned(text);
      return owned ? std::optional(text_of(owned)) : std::nullopt;
    }
  }
  return std::nullopt;
}

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer pending) {
  std::unique_ptr<TextRequest> request(static_cast<TextRequest*>(pending));
  request->done(bytes_of(data, request->encoding));
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, int count, gpointer pending) {
  std::unique_ptr<TextRequest> request(static_cast<TextRequest*>(pending));
  for (const TextName& text_name : kTextNames) {
    const GdkAtom wanted = gdk_atom_intern_static_string(text_name.name);
    for (int i = 0; i < count; ++i) {
      if (atoms[i] != wanted) continue;
      request->encoding = text_name.encoding;
      gtk_clipboard_request_contents(clipboard, wanted, on_contents, request.release());
      return;
    }
  }
  request->done(std::nullopt);
}

// Reads the text of the clipboard that `view` pastes from, without taking it over.
void read_text(WebKitWebView* view, TextDone done) {
  GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(clipboard, on_targets, new TextRequest{std::move(done)});
}

// Pastes `text` into the page as the web view's own paste would: a paste event holding it as
// plain text at the focused element; where no handler takes it and the element is a text field,
// the text is inserted there. The bytes come as Base64 and are decoded as a chosen file is.
constexpr const char* kPasteInPage = R"JS(
  const binary = atob(bytes);
  const octets = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) octets[i] = binary.charCodeAt(i);
  const text = new TextDecoder('utf-8').decode(octets);
  const target = document.activeElement || document.body;
  if (!target) return false;
  const data = new DataTransfer();
  data.setData('text/plain', text);
  const paste = new ClipboardEvent('paste',
    { clipboardData: data, bubbles: true, cancelable: true, composed: true });
  if (!target.dispatchEvent(paste)) return true;
  const editable = target.isContentEditable || target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLInputElement && !target.readOnly);
  if (editable) document.execCommand('insertText', false, text);
  return true;
)JS";

void paste_in_page(WebKitWebView* view, const std::string& bytes) {
  GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "bytes", "s", encoded.get());
  webkit_web_view_call_async_javascript_function(
      view, kPasteInPage, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GErrorPtr error;
        auto value = GRefPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, error.out()));
        // A page that went meanwhile takes no paste; nothing is left to tell.
      },
      nullptr);
}

bool is_paste_key(const GdkEventKey* key) {
  const auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == GDK_CONTROL_MASK) return key->keyval == GDK_KEY_v || key->keyval == GDK_KEY_V;
  if (modifiers == GDK_SHIFT_MASK) {
    return key->keyval == GDK_KEY_Insert || key->keyval == GDK_KEY_KP_Insert;
  }
  return false;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer) {
  if (!is_paste_key(key)) return FALSE;
  // The view stays while its clipboard is read.
  auto view = std::make_shared<GRefPtr<WebKitWebView>>(
      GRefPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(widget)));
  read_text(view->get(), [view](std::optional<std::string> bytes) {
    if (bytes && !bytes->empty()) {
      paste_in_page(view->get(), *bytes);
    } else {
      // An image, files or nothing: the web view pastes what it can, as without the host.
      webkit_web_view_execute_editing_command(view->get(), WEBKIT_EDITING_COMMAND_PASTE);
    }
  });
  return TRUE;
}

struct ReadAllowance {
  gint64 allowed_at = 0;  // monotonic microseconds; 0: no read allowed
};

constexpr const char* kAllowanceKey = "veltrane-clipboard-read";

ReadAllowance& allowance_of(WebKitWebView* view) {
  auto* allowance = static_cast<ReadAllowance*>(g_object_get_data(G_OBJECT(view), kAllowanceKey));
  if (allowance == nullptr) {
    allowance = new ReadAllowance;
    g_object_set_data_full(G_OBJECT(view), kAllowanceKey, allowance,
                           [](gpointer data) { delete static_cast<ReadAllowance*>(data); });
  }
  return *allowance;
}

}  // namespace

void connect_clipboard_text(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string script(kClipboardTextScript);
  auto user_script = GRefPtr<WebKitUserScript>::adopt(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, user_script.get());
}

void allow_one_clipboard_read(WebKitWebView* view) {
  allowance_of(view).allowed_at = g_get_monotonic_time();
}

void answer_clipboard_read(WebKitWebView* view, ReplyPtr reply) {
  ReadAllowance& allowance = allowance_of(view);
  const gint64 allowed_at = std::exchange(allowance.allowed_at, 0);
  if (allowed_at == 0 || g_get_monotonic_time() - allowed_at > kReadAllowedMicroseconds) {
    reply->reject("the clipboard may be read only after the user's own action");
    return;
  }
  read_text(view, [reply = std::move(reply)](std::optional<std::string> bytes) {
    if (!bytes) {
      reply->resolve({{"bytes", nullptr}});
      return;
    }
    GCharPtr encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size()));
    reply->resolve({{"bytes", text_of(encoded)}});
  });
}

const std::string_view kClipboardTextScript = R"JS((function (global) {
  "use strict";
  var clipboard = global.navigator && global.navigator.clipboard;
  if (!clipboard || typeof clipboard.read !== "function") return;
  var read = clipboard.read;
  function decode(bytes) {
    var binary = global.atob(bytes);
    var octets = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i += 1) octets[i] = binary.charCodeAt(i);
    return new TextDecoder("utf-8").decode(octets);
  }
  // What the web view can read itself: its own copies, which the host is not asked about.
  function textOf(items) {
    for (var i = 0; i < items.length; i += 1) {
      if (items[i].types.indexOf("text/plain") !== -1) {
        return items[i].getType("text/plain").then(function (blob) { return blob.text(); });
      }
    }
    return Promise.resolve("");
  }
  Object.defineProperty(clipboard, "readText", {
    value: function readText() {
      // The web view checks for the user's action and asks the permission, which lets the host
      // answer the one read that follows.
      return read.call(clipboard).then(function (items) {
        var bridge = global.hostBridge;
        // The command of kReadClipboardText.
        return bridge.invokeCommand("read_clipboard_text", {}).then(function (answer) {
          return answer && typeof answer.bytes === "string" ? decode(answer.bytes) : "";
        }, function () {
          return textOf(items);
        });
      });
    },
    writable: true,
    enumerable: true,
    configurable: true,
  });
})(window);
)JS";

}  // namespace veltrane
