'use strict';
// The real page in Chromium, with a stub host bridge: an answer taken in by paste, by file
// and by the clipboard button becomes the expected resume document, staged in real time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { ORIGIN, SECURE_ORIGIN_ARG, launch } = require('../support/browser');
const { readFixture } = require('../support/workspace-page');

const ANSWER = readFixture('answer.txt');
const EXPECTED = readFixture('expected-resume.xml');
const PAGE_URL = `${ORIGIN}/index.html`;
const STAGING_TIMEOUT = 15000;

// Stands in for the host: the save dialog answers a fixed path and the writer records.
function installHostStub() {
  window.__writes = [];
  window.hostBridge = {
    requestSavePath: async (options) => { window.__saveOptions = options; return '/home/user/veltrane-ready.xml'; },
    writeTextToPath: async (path, text) => { window.__writes.push({ path, text }); },
  };
  // Keep the information dialog from opening over the workspace, and start in English.
  localStorage.setItem('veltrane.information.seen', 'true');
  localStorage.removeItem('veltrane-language');
}

let browser;

test.before(async () => {
  browser = await launch({ locale: 'en-US' }, { extraArgs: [SECURE_ORIGIN_ARG] });
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  await browser.context.addInitScript(installHostStub);
});

test.after(async () => {
  if (browser) await browser.close();
});

async function openPage({ blockLocalization = false, address = '' } = {}) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  if (blockLocalization) await page.route(`${ORIGIN}/js/i18n.js`, (route) => route.abort());
  await page.goto(PAGE_URL + address, { waitUntil: 'load' });
  return { page, problems };
}

const statusText = (page) => page.locator('#processing-status').textContent();

async function waitForStatus(page, text) {
  await page.waitForFunction((expected) => document.getElementById('processing-status').textContent === expected,
    text, { timeout: STAGING_TIMEOUT });
}

async function openCompatibilityOption(page) {
  await page.locator('.compatibility-option summary').click();
}

async function putOnClipboard(page, text) {
  await page.bringToFront();
  await page.evaluate((value) => navigator.clipboard.writeText(value), text);
}

async function saveResult(page) {
  assert.equal(await page.locator('#download-result').isEnabled(), true);
  await page.locator('#download-result').click();
  await page.waitForFunction(() => window.__writes.length === 1);
  return page.evaluate(() => ({ options: window.__saveOptions, writes: window.__writes }));
}

test('nothing of the page shows before its first translation', async () => {
  const blocked = await openPage({ blockLocalization: true });
  const hidden = await blocked.page.evaluate(() => ({
    visibility: getComputedStyle(document.body).visibility,
    pending: document.documentElement.classList.contains('i18n-pending'),
    resultDisabled: document.getElementById('download-result').disabled,
  }));
  assert.deepEqual(hidden, { visibility: 'hidden', pending: true, resultDisabled: true });
  await blocked.page.close();

  const { page, problems } = await openPage();
  const shown = await page.evaluate(() => ({
    visibility: getComputedStyle(document.body).visibility,
    lang: document.documentElement.lang,
    title: document.title,
    empty: [...document.querySelectorAll('[data-i18n]')].filter((e) => !e.textContent).length,
  }));
  assert.deepEqual(shown, { visibility: 'visible', lang: 'en',
    title: 'Veltrane — Continue an AI conversation in a new chat', empty: 0 });
  assert.deepEqual(problems, []);
  await page.close();
});

test('a pasted answer is staged, survives a language switch and saves the expected document', async () => {
  const { page, problems } = await openPage();
  await openCompatibilityOption(page);
  await page.locator('#extraction-text').fill('text typed earlier');
  await putOnClipboard(page, ANSWER);
  await page.locator('#extraction-text').focus();
  await page.keyboard.press('Control+V');
  assert.equal(await statusText(page), 'Reading veltrane state...');
  assert.equal(await page.locator('#extraction-text').inputValue(), ANSWER, 'the paste replaced the text');
  assert.equal(await page.locator('#selected-file-name').textContent(), 'Pasted extraction result');

  await page.locator('[data-language="es"]').click();
  assert.equal(await page.locator('#page-title').textContent(), 'Tus proyectos continúan aquí.');
  assert.equal(await page.locator('#selected-file-name').textContent(), 'Resultado de extracción pegado');
  assert.equal(await page.locator('[data-language="es"]').getAttribute('aria-pressed'), 'true');
  assert.equal(await statusText(page), 'Reading veltrane state...', 'the staged text already shown stays');

  await waitForStatus(page, 'Comparando y consolidando el contexto...');
  await waitForStatus(page, 'Archivo de veltranidad listo.');
  const saved = await saveResult(page);
  assert.deepEqual(saved.options, { defaultPath: 'veltrane-ready.xml', filters: [{ name: 'XML', extensions: ['xml'] }] });
  assert.deepEqual(saved.writes, [{ path: '/home/user/veltrane-ready.xml', text: EXPECTED }]);
  assert.equal(await statusText(page), 'Tu archivo de Veltrane se descargó.');
  assert.deepEqual(problems, []);
  await page.close();
});

test('an answer chosen as a file saves the expected document', async () => {
  const { page, problems } = await openPage();
  const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(ANSWER, 'utf8')]);
  await page.locator('#extraction-file').setInputFiles({ name: 'chat-answer.txt', mimeType: 'text/plain', buffer: bytes });
  assert.equal(await page.locator('#selected-file-name').textContent(), 'chat-answer.txt');
  await waitForStatus(page, 'Veltrane file ready.');
  const saved = await saveResult(page);
  assert.equal(saved.writes[0].text, EXPECTED);
  assert.deepEqual(problems, []);
  await page.close();
});

test('an answer taken from the clipboard button saves the expected document', async () => {
  const { page, problems } = await openPage();
  await openCompatibilityOption(page);
  await putOnClipboard(page, ANSWER);
  await page.locator('#paste-clipboard').click();
  await page.waitForFunction((answer) => document.getElementById('extraction-text').value === answer, ANSWER);
  assert.equal(await statusText(page), 'Reading veltrane state...');
  await waitForStatus(page, 'Veltrane file ready.');
  const saved = await saveResult(page);
  assert.equal(saved.writes[0].text, EXPECTED);
  assert.deepEqual(problems, []);
  await page.close();
});

test('an answer over 16 MiB on the clipboard never reaches the text area, pasted or fetched', async () => {
  const { page, problems } = await openPage();
  const tooLarge = 'This extraction result is far larger than any real one (over 16 MB), so it was not loaded. ' +
    'Check that you chose the right file or copied only the result from your AI.';
  await openCompatibilityOption(page);
  await page.locator('#extraction-text').fill('text typed earlier');
  await page.bringToFront();
  await page.evaluate((length) => navigator.clipboard.writeText('x'.repeat(length)), 16 * 1024 * 1024 + 1);
  await page.locator('#extraction-text').focus();
  await page.keyboard.press('Control+V');
  await waitForStatus(page, tooLarge);
  assert.equal(await page.locator('#extraction-text').inputValue(), 'text typed earlier');
  await page.evaluate(() => { document.getElementById('processing-status').textContent = ''; });
  await page.locator('#paste-clipboard').click();
  await waitForStatus(page, tooLarge);
  assert.equal(await page.locator('#extraction-text').inputValue(), 'text typed earlier');
  assert.equal(await page.locator('#processing-status').getAttribute('data-kind'), 'error');
  assert.deepEqual(problems, []);
  await page.close();
});

test('after a restart of the web process the page says what was lost, once', async () => {
  const { page, problems } = await openPage({ address: '?reload=web-process-ended' });
  assert.equal(await statusText(page), 'The page had to be restarted, and the pasted extraction result and any ' +
    'prepared Veltrane file were lost. Load or paste the result again.');
  assert.equal(await page.locator('#processing-status').getAttribute('data-kind'), 'error');
  assert.equal(await page.evaluate(() => location.pathname + location.search), '/index.html');
  await page.reload({ waitUntil: 'load' });
  assert.equal(await statusText(page), '', 'a reload tells nothing again');
  assert.deepEqual(problems, []);
  await page.close();
});
