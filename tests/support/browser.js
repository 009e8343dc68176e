'use strict';
// Starts Debian's Chromium through playwright-core and serves src/ at a fixed test origin,
// without any network: every request to the origin is answered from the files on disk.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { SRC } = require('./dom');

const ORIGIN = 'http://veltrane.test';
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
// Makes the test origin a secure context, as the application origin is in the program.
const SECURE_ORIGIN_ARG = `--unsafely-treat-insecure-origin-as-secure=${ORIGIN}`;

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.xml': 'text/xml; charset=utf-8',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.md': 'text/html; charset=utf-8',
};

// Returns { browser, context, userDataDir, close }. `contextOptions` go to the browser context;
// `extraArgs` are added to the browser's command line (for instance
// SECURE_ORIGIN_ARG, which the clipboard API needs on the plain-http test origin).
async function launch(contextOptions = {}, { extraArgs = [] } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic', ...extraArgs],
    ...contextOptions,
  });
  await context.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    let rel = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(SRC, rel);
    if (!file.startsWith(SRC) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      await route.fulfill({ status: 404, body: 'not found' });
      return;
    }
    await route.fulfill({ status: 200, contentType: TYPES[path.extname(file)] || 'application/octet-stream',
      body: fs.readFileSync(file) });
  });
  await context.route(/^(?!http:\/\/veltrane\.test\/).*/, (route) => {
    const url = route.request().url();
    if (url.startsWith('data:') || url.startsWith('blob:') || url.startsWith('about:')) return route.continue();
    return route.abort();
  });
  return {
    context,
    userDataDir,
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// A blank page of the test origin with the given scripts of src/ loaded in order.
async function pageWithScripts(context, scripts) {
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/blank-test-page`, { waitUntil: 'commit' }).catch(() => {});
  await page.setContent('<!DOCTYPE html><html><head></head><body></body></html>');
  for (const rel of scripts) await page.addScriptTag({ path: path.join(SRC, rel) });
  return page;
}

// The real page in a fresh tab of `context`, started with local storage holding `storage` alone
// (storage is shared by every tab of the run), once its first translation is done.
async function openPageWithStorage(context, storage = {}) {
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'commit' });
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  await page.reload();
  await page.waitForFunction(() => !document.documentElement.classList.contains('i18n-pending'));
  return page;
}

module.exports = { ORIGIN, CHROMIUM, SECURE_ORIGIN_ARG, launch, openPageWithStorage, pageWithScripts };
