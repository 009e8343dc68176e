// Adds the dialog operations to hostBridge: the native save dialog and the message box.
(function installDialogBridge(global) {
  'use strict';
  const bridge = global.hostBridge;
  if (!bridge) return;

  // Resolves with the chosen absolute path, or null when the user cancels.
  function requestSavePath(options) {
    const frozen = Object.freeze(Object.assign({}, options));
    return bridge.invokeCommand('plugin:dialog|save', { options: frozen });
  }

  // Shows a native message box; resolves at once, without waiting for the box to close.
  function message(text) {
    return bridge.invokeCommand('plugin:dialog|message', { message: String(text) })
      .then(() => undefined);
  }

  // Replaced as a whole: some script hosts keep the old value when a property is defined again.
  delete global.hostBridge;
  Object.defineProperty(global, 'hostBridge', {
    value: Object.freeze(Object.assign({}, bridge, { requestSavePath, message })),
    writable: false,
    enumerable: false,
    configurable: true,
  });
})(globalThis);
