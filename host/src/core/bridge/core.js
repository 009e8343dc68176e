// Publishes hostBridge: the page's one road to the host. Each call posts {cmd, args} to the
// host's message handler and settles with the host's answer.
(function installHostBridge(global) {
  'use strict';

  function channel() {
    const webkit = global.webkit;
    const handlers = webkit && webkit.messageHandlers;
    return handlers && handlers.veltrane;
  }

  // The host answers a refusal with its exact text; hand it on as an Error with that message.
  function asError(reason) {
    if (reason instanceof Error) return reason;
    if (reason && typeof reason.message === 'string') return new Error(reason.message);
    return new Error(String(reason));
  }

  function invokeCommand(cmd, args) {
    const target = channel();
    if (!target || typeof target.postMessage !== 'function') {
      return Promise.reject(new Error('The host bridge is not available'));
    }
    let sent;
    try {
      sent = target.postMessage({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(asError(error));
    }
    return Promise.resolve(sent).catch((reason) => { throw asError(reason); });
  }

  Object.defineProperty(global, 'hostBridge', {
    value: Object.freeze({ invokeCommand }),
    writable: false,
    enumerable: false,
    configurable: true,
  });
})(globalThis);
