(function greetFromForm(global) {
  'use strict';

  // A greeting form wired to the host's "greet" command. The application page has no such form,
  // so on it this script finds nothing and does nothing.
  const document = global.document;
  const form = document.getElementById('greet-form');
  const input = document.getElementById('greet-input');
  const output = document.getElementById('greet-msg');
  if (!form || !input || !output) return;

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const bridge = global.hostBridge;
    if (!bridge || typeof bridge.invokeCommand !== 'function') return;
    try {
      output.textContent = await bridge.invokeCommand('greet', { name: input.value });
    } catch (error) {
      output.textContent = String(error);
    }
  });
})(typeof window !== 'undefined' ? window : globalThis);
