'use strict';
// The bundle's module loader, reached as the completion value of evaluating the bundle's text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, readSrc } = require('../support/dom');

const { window } = loadWindow();
const globalsBefore = new Set(Object.getOwnPropertyNames(window));
const load = window.eval(`${readSrc('js/veltrane-core.bundle.js')}\n//# sourceURL=js/veltrane-core.bundle.js`);
const core = window.Veltrane2Core;
const IDS = ['comparative-engine', 'pcre', 'browser-xml-codec', 'xml-builder'];

test('evaluating the bundle publishes Veltrane2Core and nothing else', () => {
  const added = Object.getOwnPropertyNames(window).filter((name) => !globalsBefore.has(name));
  assert.deepEqual(added, ['Veltrane2Core']);
  assert.equal(typeof load, 'function');
});

test('load refuses an id outside the table, inherited names and near misses included', () => {
  for (const id of ['unknown', '', 'Pcre', 'pcre ', 'xml_builder', 'constructor', '__proto__', 'toString',
    undefined, 1]) {
    assert.throws(() => load(id), (error) => {
      assert.equal(error.constructor, window.Error);
      assert.equal(error.message, `Unknown bundled module: ${id}`);
      return true;
    });
  }
});

test('load runs each factory once: every load of an id gives the exports that were published', () => {
  const names = [];
  for (const id of IDS) {
    const exports = load(id);
    assert.ok(Object.isFrozen(exports), id);
    assert.equal(load(id), exports, id);
    for (const [name, value] of Object.entries(exports)) {
      // A factory that ran again would have made new operations and a new exports object.
      assert.equal(value, core[name], `${id} ${name}`);
      names.push(name);
    }
  }
  assert.deepEqual(names, Object.keys(core));
});
