// Adds the link-opener operation to hostBridge: handing a URL to the system's handler.
(function installOpenerBridge(global) {
  'use strict';
  const bridge = global.hostBridge;
  if (!bridge) return;

  // The host refuses any URL outside its scheme list with "Not allowed to open url <url>".
  function openExternalUrl(url) {
    return bridge.invokeCommand('plugin:opener|open_url', { url: String(url) })
      .then(() => undefined);
  }

  // Replaced as a whole: some script hosts keep the old value when a property is defined again.
  delete global.hostBridge;
  Object.defineProperty(global, 'hostBridge', {
    value: Object.freeze(Object.assign({}, bridge, { openExternalUrl })),
    writable: false,
    enumerable: false,
    configurable: true,
  });
})(globalThis);
