'use strict';
// What a screen reader is told about the page, read from Chromium's accessibility tree: the
// dialogs named by their titles, the labelled groups exposed with a role, the load control as a
// button with its text, and every control's name holding the words it shows, in both languages.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, openPageWithStorage } = require('../support/browser');

let b;

test.before(async () => { b = await launch({ viewport: { width: 1280, height: 900 } }); });
test.after(async () => { await b.close(); });

const openPage = (storage) => openPageWithStorage(b.context, storage);

// Gives a reader of the accessibility tree: `of(selector)` is the role, name and focusability
// that the tree holds for the element, as the browser computes them.
async function accessibilityTree(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('Accessibility.enable');
  // The page puts its parts back in place when the first dialog closes and after a language
  // switch, so that the web view makes their accessible objects anew; the close event comes a
  // moment after the click. An element put back between the two calls has a new node id: it is
  // looked up again.
  async function nodeOf(selector) {
    for (let attempt = 1; ; attempt += 1) {
      const { root } = await session.send('DOM.getDocument', { depth: 0 });
      const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      assert.ok(nodeId, `no element ${selector}`);
      try {
        const { nodes } = await session.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
        return nodes[0];
      } catch (error) {
        if (attempt === 3 || !/Could not find node/.test(error.message)) throw error;
      }
    }
  }
  return {
    async of(selector) {
      const node = await nodeOf(selector);
      const focusable = (node.properties || []).some((p) => p.name === 'focusable' && p.value.value);
      return { role: node.ignored ? 'ignored' : node.role.value, name: node.name?.value ?? '', focusable };
    },
  };
}

const kNamed = [
  ['#information-dialog', 'dialog', 'What is Veltrane?', '¿Qué es Veltrane?'],
  ['.local-status', 'group', 'Local processing: the XML stays on this device',
    'Procesamiento local: el XML se queda en este dispositivo'],
  ['.trust-strip', 'group', 'Veltrane principles', 'Principios de Veltrane'],
  ['.workflow', 'group', 'How Veltrane works', 'Cómo funciona Veltrane'],
  ['.language-switch', 'group', 'Select language', 'Seleccionar idioma'],
  ['#information-button', 'button', 'What is Veltrane? Open the information', '¿Qué es Veltrane? Abrir la información'],
  ['#select-file-button', 'button', 'Load veltrane', 'Cargar veltranidad'],
];

test('dialogs, labelled groups and the load control carry their roles and names in both languages', async () => {
  const page = await openPage({});
  const tree = await accessibilityTree(page);
  for (const [column, language] of [[2, 'en'], [3, 'es']]) {
    // While a dialog is open the page behind it is inert and leaves the tree; the dialog is read
    // first, then the page once the dialog has closed.
    if (language === 'es') await page.locator('#information-button').click();
    const [dialogSelector, dialogRole, ...dialogNames] = kNamed[0];
    const { role, name } = await tree.of(dialogSelector);
    assert.deepEqual({ role, name }, { role: dialogRole, name: dialogNames[column - 2] }, `dialog in ${language}`);
    await page.locator('#information-start-button').click();
    for (const row of kNamed.slice(1)) {
      const { role, name } = await tree.of(row[0]);
      assert.deepEqual({ role, name }, { role: row[1], name: row[column] }, `${row[0]} in ${language}`);
    }
    if (language === 'en') await page.locator('[data-language="es"]').click();
  }
  await page.locator('#support-button').click();
  const { role, name } = await tree.of('#support-dialog');
  assert.deepEqual({ role, name }, { role: 'dialog', name: 'Ayuda a sostener Veltrane' });
  await page.close();
});

test('every control is focusable and its name holds the words it shows', async () => {
  const page = await openPage({ 'veltrane.information.seen': 'true' });
  await page.locator('.compatibility-option summary').click();
  const tree = await accessibilityTree(page);
  const controls = await page.evaluate(() => {
    const selectorOf = (e, i) => { e.setAttribute('data-control', String(i)); return `[data-control="${i}"]`; };
    return [...document.querySelectorAll('a[href], button:not([disabled]), summary, textarea, #select-file-button')]
      .filter((e) => !e.closest('dialog'))
      .map((e, i) => ({ selector: selectorOf(e, i), shown: e.innerText.trim().replace(/\s+/g, ' ') }));
  });
  assert.ok(controls.length >= 18, `${controls.length} controls`);
  for (const { selector, shown } of controls) {
    const { role, name, focusable } = await tree.of(selector);
    assert.ok(['link', 'button', 'DisclosureTriangle', 'textbox'].includes(role), `${selector} "${shown}": ${role}`);
    assert.equal(focusable, true, `${selector} "${shown}"`);
    // Decorative marks drawn by the style sheet (the plus sign) are no words of the name.
    const words = shown.replace(/^＋\s*/, '').toLowerCase();
    assert.ok(name.toLowerCase().includes(words), `"${name}" should hold "${words}"`);
  }
  await page.close();
});

test('Enter and Space on the focused load control open the file choice', async () => {
  const page = await openPage({ 'veltrane.information.seen': 'true' });
  const choosers = [];
  page.on('filechooser', (chooser) => choosers.push(chooser));
  for (const key of ['Enter', 'Space']) {
    const before = choosers.length;
    // The page scrolls smoothly; focused without scrolling, any later move is the key's own.
    await page.evaluate(() => document.getElementById('select-file-button').focus({ preventScroll: true }));
    const scrolled = await page.evaluate(() => window.scrollY);
    await page.keyboard.press(key);
    for (let i = 0; i < 50 && choosers.length === before; i += 1) await page.waitForTimeout(100);
    assert.equal(choosers.length, before + 1, key);
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, `${key} leaves the page where it is`);
    await choosers[before].setFiles([]);
  }
  await page.close();
});
