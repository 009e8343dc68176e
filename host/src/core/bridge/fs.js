// Adds the file operations to hostBridge: writing a text file at a path that the save dialog
// returned.
(function installFileBridge(global) {
  'use strict';
  const bridge = global.hostBridge;
  if (!bridge) return;

  // Resolves with nothing once every byte is written.
  function writeTextToPath(path, text) {
    return bridge.invokeCommand('plugin:fs|write_text_file', { path, text })
      .then(() => undefined);
  }

  // Replaced as a whole: some script hosts keep the old value when a property is defined again.
  delete global.hostBridge;
  Object.defineProperty(global, 'hostBridge', {
    value: Object.freeze(Object.assign({}, bridge, { writeTextToPath })),
    writable: false,
    enumerable: false,
    configurable: true,
  });
})(globalThis);
