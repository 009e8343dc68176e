'use strict';
// Opens the real page with the real engine, localization and workspace controller in jsdom,
// under Node's mock timers, with the page's files served from src/ by a stub fetch.
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow, readSrc, srcPath } = require('./dom');

const WORKSPACE_SCRIPTS = Object.freeze([
  'js/veltrane-core.bundle.js', 'js/response-extractor.js', 'js/i18n.js', 'js/app.js',
]);
const FIXTURES = path.resolve(__dirname, '..', 'fixtures', 'page');

function readFixture(name) {
  return fs.readFileSync(path.join(FIXTURES, name), 'utf8');
}

// A fetch that answers the page's relative URLs from src/. `routes` maps a path below src/
// ("prompts/rehydration-prh-v1.xml") to a body text, to { status, body }, or to a function
// giving either (possibly as a promise, to hold a load back).
function servingFetch(window, routes = {}) {
  const calls = [];
  async function fetch(url, options) {
    const relative = decodeURIComponent(new URL(String(url), window.location.href).pathname)
      .replace(/^\/+/, '');
    calls.push({ url: String(url), path: relative, options });
    let answer = routes[relative];
    if (typeof answer === 'function') answer = await answer();
    if (typeof answer === 'string') answer = { status: 200, body: answer };
    if (answer === undefined) {
      const file = srcPath(relative);
      answer = fs.existsSync(file) && fs.statSync(file).isFile()
        ? { status: 200, body: fs.readFileSync(file, 'utf8') }
        : { status: 404, body: 'not found' };
    }
    const { status, body } = answer;
    return { status, ok: status >= 200 && status <= 299, text: async () => body };
  }
  return { fetch, calls };
}

function setNavigatorLanguage(window, language) {
  Object.defineProperty(window.navigator, 'language', { configurable: true, get: () => language });
}

function makeStorageThrow(window) {
  Object.defineProperty(window, 'localStorage', {
    configurable: true,
    get() { throw new window.DOMException('The operation is insecure.', 'SecurityError'); },
  });
}

// Lets every promise continuation that is already due run (the mock timers leave
// setImmediate alone).
async function settle() {
  for (let turn = 0; turn < 3; turn += 1) await new Promise((resolve) => setImmediate(resolve));
}

// Options: t (the test context), language (navigator), storage (initial local storage
// entries), throwingStorage, storageStub (an object standing in for local storage), routes
// (see servingFetch), hostBridge, clipboard (an object with readText), scripts, prepare(window)
// (runs last, before the scripts).
async function openWorkspace({ t, language = 'en-US', storage = {}, throwingStorage = false,
  storageStub, routes = {}, hostBridge, clipboard, scripts = WORKSPACE_SCRIPTS, prepare } = {}) {
  // Node 20.11 and later take the mocked APIs in an options object; Node 18 takes the list.
  const apis = ['setTimeout'];
  try {
    t.mock.timers.enable({ apis });
  } catch (error) {
    if (error.code !== 'ERR_INVALID_ARG_TYPE') throw error;
    t.mock.timers.enable(apis);
  }
  const logs = [];
  const uncaught = [];
  let fetchCalls = [];
  const { window } = loadWindow({
    html: readSrc('index.html'),
    scripts,
    console: (level, ...args) => logs.push({ level, args }),
    beforeScripts(w) {
      // Route the page's timers through Node's, which the test controls.
      w.setTimeout = (callback, ms, ...args) => setTimeout(callback, ms, ...args);
      w.clearTimeout = (id) => clearTimeout(id);
      w.addEventListener('error', (event) => uncaught.push(event.error || event.message));
      setNavigatorLanguage(w, language);
      if (throwingStorage) makeStorageThrow(w);
      else if (storageStub) Object.defineProperty(w, 'localStorage', { configurable: true, value: storageStub });
      else for (const [key, value] of Object.entries(storage)) w.localStorage.setItem(key, value);
      const served = servingFetch(w, routes);
      w.fetch = served.fetch;
      fetchCalls = served.calls;
      if (hostBridge) w.hostBridge = hostBridge;
      if (clipboard) Object.defineProperty(w.navigator, 'clipboard', { configurable: true, value: clipboard });
      if (prepare) prepare(w);
    },
  });
  await settle();
  const document = window.document;
  const byId = (id) => document.getElementById(id);
  const page = {
    window,
    document,
    logs,
    uncaught,
    fetchCalls,
    status: byId('processing-status'),
    fileName: byId('selected-file-name'),
    fileInput: byId('extraction-file'),
    textArea: byId('extraction-text'),
    clipboardButton: byId('paste-clipboard'),
    contractButton: byId('download-contract'),
    resultButton: byId('download-result'),
    settle,
    // The status line's text and kind, and whether the result button is disabled.
    shown() {
      return [page.status.textContent, page.status.getAttribute('data-kind'), page.resultButton.disabled];
    },
    async click(element) {
      element.click();
      await settle();
    },
    // Presses the result button; gives the texts that reached the writer of `hostBridge`.
    async saveResult(hostBridge) {
      const before = hostBridge.calls.length;
      await page.click(page.resultButton);
      return hostBridge.calls.slice(before).filter(([name]) => name === 'writeTextToPath').map((call) => call[2]);
    },
    // Moves the clock on in small steps, so that every timer a continuation sets is due in
    // its turn.
    async advance(ms) {
      for (let left = ms; left > 0; left -= 50) {
        t.mock.timers.tick(Math.min(50, left));
        await settle();
      }
    },
    switchLanguage(code) {
      document.querySelector(`[data-language="${code}"]`).click();
    },
    chooseFiles(files) {
      Object.defineProperty(page.fileInput, 'files', { configurable: true, value: files });
      page.fileInput.dispatchEvent(new window.Event('change', { bubbles: true }));
    },
    // A paste event whose clipboard data holds `text` (or no data at all when undefined);
    // gives whether the text area's own paste was cancelled.
    paste(text) {
      const event = new window.Event('paste', { bubbles: true, cancelable: true });
      event.clipboardData = text === undefined ? null : { getData: (type) => (type === 'text' ? text : '') };
      page.textArea.dispatchEvent(event);
      return event.defaultPrevented;
    },
    input(value, inputType) {
      page.textArea.value = value;
      page.textArea.dispatchEvent(new window.InputEvent('input', { bubbles: true, inputType }));
    },
    file(text, name = 'answer.xml') {
      return new window.File([text], name, { type: 'text/plain' });
    },
  };
  return page;
}

// Opens the workspace and publishes the fixture answer's result by a paste.
async function openWithResult(options) {
  const page = await openWorkspace(options);
  page.paste(readFixture('answer.txt'));
  await page.advance(4500);
  if (page.resultButton.disabled) throw new Error(`no result published: ${page.status.textContent}`);
  return page;
}

// A host bridge that records its calls; `savePath` is what the dialog answers (null for a
// cancel), `writeError` makes the writer reject.
function fakeHostBridge(settings = {}) {
  const { dialogError, writeError } = settings;
  const savePath = 'savePath' in settings ? settings.savePath : '/home/user/out.xml';
  const calls = [];
  return {
    calls,
    async requestSavePath(options) {
      // A copy in this realm, so that tests can compare it with plain objects.
      calls.push(['requestSavePath', structuredClone(options)]);
      if (dialogError) throw dialogError;
      return savePath;
    },
    async writeTextToPath(filePath, text) {
      calls.push(['writeTextToPath', filePath, text]);
      if (writeError) throw writeError;
    },
  };
}

module.exports = {
  WORKSPACE_SCRIPTS, FIXTURES, readFixture, servingFetch, setNavigatorLanguage, makeStorageThrow,
  settle, openWorkspace, openWithResult, fakeHostBridge,
};
