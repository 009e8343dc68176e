'use strict';
// The parser-dependent engine cases of tests/support/engine-cases.js, run in jsdom's window.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow } = require('../support/dom');

const CASES = fs.readFileSync(path.join(__dirname, '..', 'support', 'engine-cases.js'), 'utf8');

test('engine cases in jsdom', async (t) => {
  const { window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js', 'js/response-extractor.js'] });
  const results = await window.eval(CASES);
  assert.ok(results.length > 0, 'the case file returned no cases');
  for (const { name, ok, detail } of results) {
    await t.test(name, () => assert.ok(ok, detail));
  }
});
