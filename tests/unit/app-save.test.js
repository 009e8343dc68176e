'use strict';
// Saving the extraction request and the resume document through the host bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { readSrc } = require('../support/dom');
const { openWorkspace, openWithResult, readFixture, fakeHostBridge } = require('../support/workspace-page');

const EXPECTED = readFixture('expected-resume.xml');
const CONTRACT_PATH = 'contracts/extraction-v4.2.xml';
const READY = 'Veltrane file ready.';
const XML_FILTERS = [{ name: 'XML', extensions: ['xml'] }];
const DOWNLOADED = ['Your Veltrane file was downloaded.', 'Tu archivo de Veltrane se descargó.'];

function errorLines(page) {
  return page.logs.filter(({ level }) => level === 'error')
    .map(({ args }) => [args[0], typeof args[1]?.message === 'string' ? args[1].message : args[1]]);
}

test('the extraction request is fetched anew and saved exactly as served', async (t) => {
  const hostBridge = fakeHostBridge({ savePath: '/tmp/x/veltrane-extraction.xml' });
  const page = await openWorkspace({ t, hostBridge });
  for (let round = 1; round <= 2; round += 1) {
    await page.click(page.contractButton);
    const loads = page.fetchCalls.filter((call) => call.path === CONTRACT_PATH);
    assert.equal(loads.length, round);
    assert.equal(loads.at(-1).url, './contracts/extraction-v4.2.xml');
    assert.notEqual(loads.at(-1).options?.cache, 'no-store', 'the ordinary cache mode');
  }
  assert.deepEqual(hostBridge.calls.slice(0, 2), [
    ['requestSavePath', { defaultPath: 'veltrane-extraction.xml', filters: XML_FILTERS }],
    ['writeTextToPath', '/tmp/x/veltrane-extraction.xml', readSrc(CONTRACT_PATH)],
  ]);
  assert.deepEqual(page.shown(), ['', null, true], 'the status line is not touched');
  assert.deepEqual(page.logs, []);
});

test('a failed save of the extraction request says so and leaves the result as it was', async (t) => {
  const cases = [
    { name: 'load answered 500', routes: { [CONTRACT_PATH]: { status: 500, body: 'x' } },
      error: 'Unable to load extraction contract.', dialogOpened: false },
    { name: 'load answered 404', routes: { [CONTRACT_PATH]: { status: 404, body: 'x' } },
      error: 'Unable to load extraction contract.', dialogOpened: false },
    { name: 'dialog fails', bridge: { dialogError: new Error('dialog broke') }, error: 'dialog broke', dialogOpened: true },
    { name: 'writer fails', bridge: { writeError: new Error('disk full') }, error: 'disk full', dialogOpened: true },
  ];
  const FAILED = ['The extraction file could not be saved. Please try again or choose another folder.',
    'No se pudo guardar el archivo de extracción. Inténtalo de nuevo o elige otra carpeta.'];
  for (const { name, routes, bridge, error, dialogOpened } of cases) {
    await t.test(name, async (st) => {
      const hostBridge = fakeHostBridge(bridge);
      const page = await openWithResult({ t: st, hostBridge, routes });
      await page.click(page.contractButton);
      assert.deepEqual(errorLines(page), [['Unable to save extraction file:', error]]);
      assert.equal(hostBridge.calls.some(([call]) => call === 'requestSavePath'), dialogOpened);
      assert.deepEqual(page.shown(), [FAILED[0], 'error', false], 'the result stays savable');
      assert.equal(page.status.getAttribute('data-i18n-dynamic'), 'status.extractionSaveError');
      page.switchLanguage('es');
      assert.equal(page.status.textContent, FAILED[1]);
      await page.click(page.resultButton);
      assert.equal(hostBridge.calls.filter(([call]) => call === 'requestSavePath').length,
        dialogOpened ? 2 : 1, 'the resume document can still be saved');
    });
  }
});

test('without a host bridge both saves fail like a failed dialog', async (t) => {
  const page = await openWithResult({ t });
  await page.click(page.contractButton);
  await page.click(page.resultButton);
  assert.deepEqual(errorLines(page).map(([line]) => line),
    ['Unable to save extraction file:', 'Unable to save Veltrane file:']);
  // The resume document's failure came last, so its message is the one shown.
  assert.equal(page.status.getAttribute('data-i18n-dynamic'), 'status.downloadError');
  assert.deepEqual(page.uncaught, []);
});

test('cancelling either save dialog changes nothing on the page', async (t) => {
  for (const savePath of [null, undefined, '']) {
    await t.test(JSON.stringify(savePath), async (st) => {
      const hostBridge = fakeHostBridge({ savePath });
      const page = await openWithResult({ t: st, hostBridge });
      await page.click(page.contractButton);
      await page.click(page.resultButton);
      assert.deepEqual(hostBridge.calls.map(([call]) => call), ['requestSavePath', 'requestSavePath']);
      assert.deepEqual(page.shown(), [READY, 'success', false]);
      assert.deepEqual(page.logs, []);
    });
  }
});

test('the resume document is saved under its default name, again and again', async (t) => {
  const hostBridge = fakeHostBridge({ savePath: '/home/user/Documents/ready.xml' });
  const page = await openWithResult({ t, hostBridge });
  await page.click(page.resultButton);
  assert.deepEqual(hostBridge.calls, [
    ['requestSavePath', { defaultPath: 'veltrane-ready.xml', filters: XML_FILTERS }],
    ['writeTextToPath', '/home/user/Documents/ready.xml', EXPECTED],
  ]);
  assert.deepEqual(page.shown(), [DOWNLOADED[0], 'success', false]);
  page.switchLanguage('es');
  assert.equal(page.status.textContent, DOWNLOADED[1]);
  await page.click(page.resultButton);
  assert.deepEqual(hostBridge.calls.at(-1), ['writeTextToPath', '/home/user/Documents/ready.xml', EXPECTED]);
});

test('a failed save of the resume document says so and keeps the result savable', async (t) => {
  const cases = [
    { name: 'dialog fails', bridge: { dialogError: new Error('no dialog') }, error: 'no dialog' },
    { name: 'writer fails', bridge: { writeError: new Error('Permission denied') }, error: 'Permission denied' },
  ];
  for (const { name, bridge, error } of cases) {
    await t.test(name, async (st) => {
      const hostBridge = fakeHostBridge(bridge);
      const page = await openWithResult({ t: st, hostBridge });
      await page.click(page.resultButton);
      assert.deepEqual(errorLines(page), [['Unable to save Veltrane file:', error]]);
      const failed = page.status.textContent;
      assert.deepEqual(page.shown(), [failed, 'error', false]);
      assert.equal(page.status.getAttribute('data-i18n-dynamic'), 'status.downloadError');
      page.switchLanguage('es');
      assert.notEqual(page.status.textContent, failed, 'the failure follows a switch');
      assert.ok(page.status.textContent.length > 0);
      await page.click(page.resultButton);
      assert.equal(errorLines(page).length, 2, 'the second try reaches the host again');
    });
  }
});

test('the result button saves nothing before a result exists or after a failure', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge });
  // A click on the button even where it is enabled by hand finds no result to save.
  page.resultButton.disabled = false;
  await page.click(page.resultButton);
  page.paste('not an answer');
  await page.settle();
  page.resultButton.disabled = false;
  await page.click(page.resultButton);
  assert.deepEqual(hostBridge.calls, []);
});
