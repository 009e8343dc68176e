'use strict';
// Loads the page's real script files into a jsdom window, the way the page loads them.
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');

const SRC = path.resolve(__dirname, '..', '..', 'src');

function srcPath(relative) {
  return path.join(SRC, relative);
}

function readSrc(relative) {
  return fs.readFileSync(srcPath(relative), 'utf8');
}

// Creates a window (optionally with the given HTML) and runs the named scripts of src/ in it,
// in order. `beforeScripts(window)` may install stubs (hostBridge, fetch, storage) first.
function loadWindow({ html = '<!DOCTYPE html><html><head></head><body></body></html>',
  scripts = [], url = 'https://veltrane.test/index.html', beforeScripts, console: consoleSink,
  pretendToBeVisual = true } = {}) {
  const virtualConsole = new VirtualConsole();
  if (consoleSink) {
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      virtualConsole.on(level, (...args) => consoleSink(level, ...args));
    }
  } else {
    virtualConsole.on('jsdomError', (error) => { throw error; });
  }
  const dom = new JSDOM(html, { url, runScripts: 'outside-only', pretendToBeVisual, virtualConsole });
  const { window } = dom;
  // The page reads a chosen file with Blob.text(), which jsdom 26 (the last that runs on
  // Debian 12's Node 18) lacks. It decodes as a browser does: UTF-8, a leading byte-order mark
  // dropped, bytes that are not UTF-8 replaced by U+FFFD.
  if (typeof window.Blob.prototype.text !== 'function') {
    window.Blob.prototype.text = function text() {
      return new window.Promise((resolve, reject) => {
        const reader = new window.FileReader();
        reader.onload = () => resolve(new TextDecoder('utf-8').decode(reader.result));
        reader.onerror = () => reject(reader.error);
        reader.readAsArrayBuffer(this);
      });
    };
  }
  if (beforeScripts) beforeScripts(window);
  for (const relative of scripts) {
    window.eval(`${readSrc(relative)}\n//# sourceURL=${relative}`);
  }
  return { dom, window };
}

module.exports = { SRC, srcPath, readSrc, loadWindow };
