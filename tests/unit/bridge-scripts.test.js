'use strict';
// The host's four bridge scripts, run in a jsdom window against a fake of the host's message
// handler: what hostBridge holds, what each operation posts and how the answers come back.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow } = require('../support/dom');

const BRIDGE = path.resolve(__dirname, '..', '..', 'host', 'src', 'core', 'bridge');
const ORDER = ['core.js', 'dialog.js', 'fs.js', 'opener.js'];

// A window with the fake handler; `answer(message)` gives postMessage's result.
function bridgeWindow({ scripts = ORDER, answer = () => Promise.resolve(null), handler = true } = {}) {
  const posted = [];
  const { window } = loadWindow({
    url: 'veltrane://localhost/index.html',
    beforeScripts(w) {
      if (!handler) return;
      w.webkit = { messageHandlers: { veltrane: { postMessage(message) {
        posted.push(JSON.parse(JSON.stringify(message)));
        return answer(message, w);
      } } } };
    },
  });
  for (const name of scripts) {
    window.eval(`${fs.readFileSync(path.join(BRIDGE, name), 'utf8')}\n//# sourceURL=${name}`);
  }
  return { window, posted };
}

test('the four scripts publish one frozen hostBridge with every operation', () => {
  const { window } = bridgeWindow();
  const bridge = window.hostBridge;
  assert.ok(Object.isFrozen(bridge));
  assert.deepEqual(Object.keys(bridge).sort(),
    ['invokeCommand', 'message', 'openExternalUrl', 'requestSavePath', 'writeTextToPath']);
  for (const name of Object.keys(bridge)) assert.equal(typeof bridge[name], 'function', name);
});

test('the service scripts do nothing without hostBridge', () => {
  for (const name of ['dialog.js', 'fs.js', 'opener.js']) {
    const { window } = bridgeWindow({ scripts: [name] });
    assert.equal(window.hostBridge, undefined, name);
  }
  // Out of order, a script that runs before the core script adds nothing.
  const { window } = bridgeWindow({ scripts: ['fs.js', 'core.js', 'dialog.js'] });
  assert.deepEqual(Object.keys(window.hostBridge).sort(),
    ['invokeCommand', 'message', 'requestSavePath']);
});

test('each operation posts its command and arguments', async () => {
  const { window, posted } = bridgeWindow();
  const bridge = window.hostBridge;
  const options = { defaultPath: 'veltrane-ready.xml', filters: [{ name: 'XML', extensions: ['xml'] }] };
  await bridge.requestSavePath(options);
  await bridge.writeTextToPath('/home/u/veltrane-ready.xml', '<veltrane_resume/>');
  await bridge.openExternalUrl('https://example.com/');
  await bridge.message('Saved.');
  await bridge.invokeCommand('greet', { name: 'Ada' });
  await bridge.invokeCommand('plugin:app|version');
  assert.deepEqual(posted, [
    { cmd: 'plugin:dialog|save', args: { options } },
    { cmd: 'plugin:fs|write_text_file', args: { path: '/home/u/veltrane-ready.xml', text: '<veltrane_resume/>' } },
    { cmd: 'plugin:opener|open_url', args: { url: 'https://example.com/' } },
    { cmd: 'plugin:dialog|message', args: { message: 'Saved.' } },
    { cmd: 'greet', args: { name: 'Ada' } },
    { cmd: 'plugin:app|version', args: {} },
  ]);
});

test('the save options are sent frozen and the caller keeps its own record', async () => {
  let sent;
  const { window } = bridgeWindow({ answer: (message) => { sent = message.args.options; return Promise.resolve(null); } });
  const options = { defaultPath: 'a.xml' };
  await window.hostBridge.requestSavePath(options);
  assert.ok(Object.isFrozen(sent));
  assert.equal(sent.defaultPath, 'a.xml');
  assert.ok(!Object.isFrozen(options));
});

test('answers resolve with the host value; the writer and opener resolve with nothing', async () => {
  const replies = {
    'plugin:dialog|save': '/home/u/chosen.xml',
    'plugin:fs|write_text_file': null,
    'plugin:opener|open_url': null,
    greet: 'Hello, Ada! Welcome to Veltrane Desktop.',
  };
  const { window } = bridgeWindow({ answer: (message) => Promise.resolve(replies[message.cmd]) });
  const bridge = window.hostBridge;
  assert.equal(await bridge.requestSavePath({}), '/home/u/chosen.xml');
  assert.equal(await bridge.writeTextToPath('/home/u/chosen.xml', 'x'), undefined);
  assert.equal(await bridge.openExternalUrl('mailto:a@b.c'), undefined);
  assert.equal(await bridge.invokeCommand('greet', { name: 'Ada' }), replies.greet);

  const cancelled = bridgeWindow({ answer: () => Promise.resolve(null) });
  assert.equal(await cancelled.window.hostBridge.requestSavePath({}), null);
});

test('a refusal rejects with an Error carrying the exact host text', async () => {
  const texts = [
    'forbidden path: /etc/passwd',
    'Command plugin:dialog|confirm not allowed by ACL',
    'Not allowed to open url file:///etc/passwd',
  ];
  for (const text of texts) {
    for (const shape of ['string', 'error']) {
      const { window } = bridgeWindow({
        answer: (message, w) => Promise.reject(shape === 'string' ? text : new w.Error(text)),
      });
      await assert.rejects(window.hostBridge.writeTextToPath('/etc/passwd', 'x'),
        (error) => error instanceof window.Error && error.message === text, `${shape}: ${text}`);
    }
  }
});

test('without the host handler every call rejects instead of hanging', async () => {
  const { window } = bridgeWindow({ handler: false });
  await assert.rejects(window.hostBridge.requestSavePath({}), { message: 'The host bridge is not available' });
  const throwing = bridgeWindow({ answer: () => { throw new TypeError('cannot post'); } });
  await assert.rejects(throwing.window.hostBridge.invokeCommand('greet', {}), { message: 'cannot post' });
});
