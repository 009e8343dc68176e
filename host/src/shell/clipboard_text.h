// The clipboard's text for the page, read when the page asks for it; the clipboard stays its
// owner's.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "core/invocation.h"

namespace veltrane {

// The web view reads text from the clipboard only where its owner names the type text/plain,
// and drops text whose bytes are not UTF-8 with a warning. Many X clients (xclip, xterm and
// others of X's own tradition) name their text only UTF8_STRING, STRING, TEXT or COMPOUND_TEXT,
// and text copied from a file need not be UTF-8. So the host reads the text itself, under any
// of its names, at the moment the page asks for it, and never takes the clipboard over: what
// the user copied elsewhere stays theirs, while the program runs and after it ends. The page
// gets the bytes and decodes them as it decodes a chosen file (UTF-8; each invalid sequence
// becomes U+FFFD).
//
// For `view`: Ctrl+V and Shift+Insert paste the clipboard's text through the page's own paste
// event, and what holds no text is pasted by the web view as before; the clipboard read that
// the page's navigator.clipboard.readText() makes is answered with the host's reading (see
// kClipboardTextScript), once the web view has let the page read, after a user's action.
void connect_clipboard_text(WebKitWebView* view);

// The page's clipboard read was allowed by its permission request: the next kReadClipboardText
// command of the page, within a few seconds, gets the clipboard's text.
void allow_one_clipboard_read(WebKitWebView* view);

// The command of kClipboardTextScript, answered by the shell itself (answer_clipboard_read),
// not by the router: {"bytes": the text's bytes in Base64}, or {"bytes": null} for a clipboard
// without text; refused unless a read was allowed.
inline constexpr std::string_view kReadClipboardText = "read_clipboard_text";
void answer_clipboard_read(WebKitWebView* view, ReplyPtr reply);

// Installed in the page before its own scripts: navigator.clipboard.readText() first asks the
// web view (which checks for the user's action and asks the permission), then takes the text
// from the host.
extern const std::string_view kClipboardTextScript;

}  // namespace veltrane
