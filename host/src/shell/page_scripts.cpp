/*
 * Holds the text of two page scripts as raw string literals. Each is a function run at once over
 * window that reaches the host only through window.hostBridge, does nothing when the bridge is
 * absent, and swallows any rejection of the promise it gets back.
 */
#include "shell/page_scripts.h"

namespace veltrane {

// The click listener walks event.composedPath() to the first A element, so a link inside a shadow
// tree is found too. It acts only on a plain primary-button click on a link with target _blank, or
// on a Ctrl- or Shift-click, and only for http, https, mailto and tel. An href that fails to parse
// is left to the web view.
const std::string_view kLinkInterceptionScript = R"JS((function (global) {
  "use strict";
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  function openExternalUrl(url) {
    var bridge = global.hostBridge;
    if (!bridge) return;
    var sent;
    if (typeof bridge.openExternalUrl === "function") {
      sent = bridge.openExternalUrl(url);
    } else if (typeof bridge.invokeCommand === "function") {
      sent = bridge.invokeCommand("plugin:opener|open_url", { url: url });
    }
    // The answer is not awaited: a refusal reaches no one.
    Promise.resolve(sent).catch(function () {});
  }
  global.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i += 1) {
      var node = path[i];
      if (node && typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A") {
        link = node;
        break;
      }
    }
    if (link === null) return;
    if (!link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(link.href, global.location.href);
    } catch (error) {
      return;
    }
    if (schemes.indexOf(url.protocol) === -1) return;
    event.preventDefault();
    openExternalUrl(url.href);
  }, false);
})(window);
)JS";

// Neither replacement waits for the bridge: confirm answers false whatever comes back, and an
// undefined message is sent as an empty string.
const std::string_view kReplacedDialogsScript = R"JS((function (global) {
  "use strict";
  function send(command, message) {
    var bridge = global.hostBridge;
    if (!bridge || typeof bridge.invokeCommand !== "function") return;
    Promise.resolve(bridge.invokeCommand(command, { message: message })).catch(function () {});
  }
  function text(message) {
    return message === undefined ? "" : String(message);
  }
  global.alert = function alert(message) {
    send("plugin:dialog|message", text(message));
  };
  global.confirm = function confirm(message) {
    send("plugin:dialog|confirm", text(message));
    return false;
  };
})(window);
)JS";

}  // namespace veltrane
