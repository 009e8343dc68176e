'use strict';
// The two dialogs on the real page in Chromium: modal at first start, what Escape does, where the
// focus goes, and what is remembered across starts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openPageWithStorage, ORIGIN } = require('../support/browser');

const SEEN_KEY = 'veltrane.information.seen';
let b;

test.before(async () => { b = await launch({ viewport: { width: 1280, height: 900 } }); });
test.after(async () => { await b.close(); });

const openPage = (storage) => openPageWithStorage(b.context, storage);

async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => !document.documentElement.classList.contains('i18n-pending'));
}

const state = (page, id) => page.evaluate((dialogId) => {
  const dialog = document.getElementById(dialogId);
  return { open: dialog.open, modal: dialog.matches(':modal'), active: document.activeElement?.id || '' };
}, id);

const stored = (page) => page.evaluate((key) => localStorage.getItem(key), SEEN_KEY);

// Clicks with the real mouse at the middle of an element, whatever lies on top of it.
async function mouseClickOn(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

test('first start: the information dialog is open, modal and translated; "Understood" is remembered', async () => {
  const page = await openPage({ 'veltrane-language': 'es' });
  assert.deepEqual(await state(page, 'information-dialog'),
    { open: true, modal: true, active: 'information-dialog' });
  assert.equal(await page.locator('#information-dialog h2').textContent(), '¿Qué es Veltrane?');
  assert.equal(await stored(page), null);

  await page.locator('#information-start-button').click();
  assert.equal((await state(page, 'information-dialog')).open, false);
  assert.equal(await stored(page), 'true');

  await reload(page);
  assert.equal((await state(page, 'information-dialog')).open, false);
  await page.locator('#information-button').click();
  assert.deepEqual(await state(page, 'information-dialog'),
    { open: true, modal: true, active: 'information-dialog' });
  await page.close();
});

test('while the information dialog is open the page behind it cannot be used', async () => {
  const page = await openPage();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  await mouseClickOn(page, '[data-language="es"]');
  await mouseClickOn(page, '#support-button');
  // The keyboard reaches nothing behind the dialog either: the focus stays in the dialog or
  // leaves the page altogether.
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const active = document.activeElement;
      return active === document.body || document.getElementById('information-dialog').contains(active)
        ? '' : active.outerHTML.slice(0, 80);
    });
    assert.equal(focused, '', `after ${i + 1} Tab presses`);
  }
  const result = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    supportOpen: document.getElementById('support-dialog').open,
    hit: document.elementFromPoint(innerWidth - 20, 20)?.id,
  }));
  assert.deepEqual(result, { lang: 'en', supportOpen: false, hit: 'information-dialog' });

  await page.locator('#information-start-button').click();
  await mouseClickOn(page, '[data-language="es"]');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'es');
  await page.close();
});

test('Escape closes the information dialog without remembering it, so it opens at the next start', async () => {
  const page = await openPage();
  await page.keyboard.press('Escape');
  assert.equal((await state(page, 'information-dialog')).open, false);
  assert.equal(await stored(page), null);
  await reload(page);
  assert.equal((await state(page, 'information-dialog')).modal, true);
  await page.close();
});

test('a stored value other than "true" leaves the dialog unacknowledged', async () => {
  for (const value of ['TRUE', 'false', '1']) {
    const page = await openPage({ [SEEN_KEY]: value });
    assert.equal((await state(page, 'information-dialog')).modal, true, value);
    await page.close();
  }
});

test('the support dialog opens modally from its button and every way of closing it returns the focus', async () => {
  const page = await openPage({ [SEEN_KEY]: 'true' });
  assert.equal((await state(page, 'support-dialog')).open, false);
  const closers = {
    'closing button': () => page.locator('#support-close-button').click(),
    'Escape on the closing button': async () => {
      await page.locator('#support-close-button').focus();
      await page.keyboard.press('Escape');
    },
    'Escape on the e-mail link': async () => {
      await page.locator('.support-email').focus();
      await page.keyboard.press('Escape');
    },
  };
  for (const [name, closeIt] of Object.entries(closers)) {
    await page.locator('#support-button').click();
    const opened = await state(page, 'support-dialog');
    assert.equal(opened.modal, true, name);
    await closeIt();
    assert.deepEqual(await state(page, 'support-dialog'), { open: false, modal: false, active: 'support-button' }, name);
  }
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), [SEEN_KEY]);
  await page.close();
});

test('in the default 800 × 600 window the tall information dialog opens reading from its top', async () => {
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'commit' });
  await page.evaluate(() => localStorage.clear());
  await reload(page);
  const scroll = await page.evaluate(() => {
    const dialog = document.getElementById('information-dialog');
    return { tall: dialog.scrollHeight > dialog.clientHeight, top: dialog.scrollTop, active: document.activeElement.id };
  });
  assert.deepEqual(scroll, { tall: true, top: 0, active: 'information-dialog' });
  await page.close();
});
