'use strict';
// The parser-dependent engine cases of tests/support/engine-cases.js, run in Chromium.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, pageWithScripts } = require('../support/browser');

const CASES = fs.readFileSync(path.join(__dirname, '..', 'support', 'engine-cases.js'), 'utf8');

test('engine cases in Chromium', async (t) => {
  const browser = await launch();
  let results;
  try {
    const page = await pageWithScripts(browser.context, ['js/veltrane-core.bundle.js', 'js/response-extractor.js']);
    results = await page.evaluate(CASES);
  } finally {
    await browser.close();
  }
  assert.ok(results.length > 0, 'the case file returned no cases');
  for (const { name, ok, detail } of results) {
    await t.test(name, () => assert.ok(ok, detail));
  }
});
