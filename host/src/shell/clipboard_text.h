// Text on the clipboard in the names the web view reads it by.
#pragma once

#include <webkit2/webkit2.h>

namespace veltrane {

// The web view takes the clipboard for text only when its owner names the type text/plain. Many
// X clients (xclip, xterm and others of X's own tradition) name their text only UTF8_STRING,
// STRING, TEXT or COMPOUND_TEXT, so a page's navigator.clipboard.readText() got an empty string
// for what the user copied there. While `view` lives, each time such a client takes the
// clipboard holding nothing but text, the program takes the same text over and offers it under
// every text name, text/plain among them; a clipboard manager may keep it when the program ends.
// What a page may read does not change: a read still needs the user's own action and the
// permission the navigation policy gives.
void offer_clipboard_text_as_plain_text(WebKitWebView* view);

}  // namespace veltrane
