'use strict';
// After the page's web process died, the host opens the page anew with a restart query: the
// page tells the user once what was lost and drops the query from its address.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openWorkspace, readFixture } = require('../support/workspace-page');

const RESTARTED = [
  'The page had to be restarted, and the pasted extraction result and any prepared Veltrane file were lost. Load or paste the result again.',
  'La página tuvo que reiniciarse y se perdieron el resultado de extracción pegado y cualquier archivo de Veltrane preparado. Carga o pega el resultado de nuevo.',
];

// Opens the workspace at index.html with `address` (a query and a hash) behind it; `then(w)`
// runs after that, before the scripts.
async function openAt(t, address, { then, ...options } = {}) {
  let historyLength = 0;
  const page = await openWorkspace({
    t,
    ...options,
    prepare(w) {
      w.history.replaceState(null, '', `/index.html${address}`);
      historyLength = w.history.length;
      if (then) then(w);
    },
  });
  return { page, historyLength };
}

test('the restart query shows what was lost, once, and leaves the address', async (t) => {
  // Address the page opens at, whether it tells of a restart, and the address afterwards.
  const cases = [
    ['?reload=web-process-ended', true, '/index.html'],
    ['?reload=web-process-ended&view=full#veltrane-workspace', true, '/index.html?view=full#veltrane-workspace'],
    ['?view=full&reload=web-process-ended', true, '/index.html?view=full'],
    ['?reload=other', false, '/index.html?reload=other'],
    ['?reload=WEB-PROCESS-ENDED', false, '/index.html?reload=WEB-PROCESS-ENDED'],
    ['#reload=web-process-ended', false, '/index.html#reload=web-process-ended'],
    ['', false, '/index.html'],
  ];
  for (const [address, told, after] of cases) {
    await t.test(address || 'no query', async (st) => {
      const { page, historyLength } = await openAt(st, address);
      const { location } = page.window;
      assert.equal(location.pathname + location.search + location.hash, after);
      assert.equal(page.window.history.length, historyLength, 'the address is replaced, not added');
      assert.deepEqual(page.shown(), told ? [RESTARTED[0], 'error', true] : ['', null, true]);
      assert.deepEqual(page.logs, []);
    });
  }
});

test('the restart notice follows a language switch and gives way to the next answer', async (t) => {
  const { page } = await openAt(t, '?reload=web-process-ended', { language: 'es-ES' });
  assert.equal(page.status.textContent, RESTARTED[1]);
  page.switchLanguage('en');
  assert.equal(page.status.textContent, RESTARTED[0]);
  page.paste(readFixture('answer.txt'));
  await page.advance(4500);
  assert.deepEqual(page.shown(), ['Veltrane file ready.', 'success', false]);
});

test('an address that cannot be replaced still shows the notice and says so in the console', async (t) => {
  const refusal = new Error('The operation is insecure.');
  const { page } = await openAt(t, '?reload=web-process-ended', {
    then(w) { w.history.replaceState = () => { throw refusal; }; },
  });
  assert.deepEqual(page.shown(), [RESTARTED[0], 'error', true]);
  assert.deepEqual(page.logs.map(({ level, args }) => [level, ...args]),
    [['error', 'Unable to drop the restart query from the address:', refusal]]);
});
