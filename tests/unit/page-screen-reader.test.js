'use strict';
// What the page does for screen readers in the desktop's web view, which reads the page otherwise
// than a browser: the first-start dialog takes the focus at its top, the disclosures say whether
// they are open, the status line's every text arrives as a new element and goes to the host's
// announcer, a language switch renews the named controls, and the lines of text laid out as grid
// or flex items are paragraphs.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, readSrc } = require('../support/dom');
const { openWorkspace } = require('../support/workspace-page');

test('the first-start dialog opens with the focus on itself, at its top', () => {
  const { window } = loadWindow({
    html: readSrc('index.html'),
    scripts: ['js/information.js'],
    beforeScripts(w) {
      w.HTMLDialogElement.prototype.showModal = function showModal() {
        this.setAttribute('open', '');
        // As an engine does: the dialog's one control takes the focus and is scrolled to.
        this.querySelector('button').focus();
        this.scrollTop = 400;
      };
      w.HTMLDialogElement.prototype.close = function close() { this.removeAttribute('open'); };
    },
  });
  const dialog = window.document.getElementById('information-dialog');
  assert.equal(dialog.open, true);
  assert.equal(window.document.activeElement, dialog);
  assert.equal(dialog.getAttribute('tabindex'), '-1');
  assert.equal(dialog.scrollTop, 0);
});

test('every disclosure is a button whose expanded state follows its part', async (t) => {
  const page = await openWorkspace({ t });
  const summaries = [...page.document.querySelectorAll('details > summary')];
  assert.equal(summaries.length, 6);
  for (const summary of summaries) {
    const details = summary.parentElement;
    assert.equal(summary.getAttribute('role'), 'button');
    assert.equal(summary.getAttribute('aria-expanded'), 'false');
    for (const open of [true, false]) {
      details.open = open;
      // Raised here at once: jsdom queues it on the timers, which these tests hold still.
      details.dispatchEvent(new page.window.Event('toggle'));
      assert.equal(summary.getAttribute('aria-expanded'), String(open), summary.textContent);
    }
  }
});

test('each text of the status line arrives as a new element, keeping its key and kind, and goes once to the ' +
  'host\'s announcer', async (t) => {
  const calls = [];
  const hostBridge = {
    invokeCommand: async (cmd, args) => { calls.push({ cmd, args }); return null; },
  };
  const page = await openWorkspace({ t, hostBridge });
  const status = page.status;
  const inserted = [];
  new page.window.MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        // A paragraph of its own: WebKitGTK exposes an inline element's text as its parent's, so
        // only an element with a role of its own is an insertion that the bus carries.
        if (node.nodeType === 1 && node.getAttribute('role') === 'paragraph') inserted.push(node.textContent);
      }
    }
  }).observe(status, { childList: true });
  page.paste('not an answer');
  await page.settle();
  await page.advance(1500);
  await page.settle();
  page.switchLanguage('es');
  await page.settle();
  assert.deepEqual(inserted, [
    'Reading veltrane state...',
    'This extraction result is not valid. Load or paste the complete result from your AI and try again.',
    'Este resultado de extracción no es válido. Carga o pega el resultado completo de tu IA e inténtalo de nuevo.',
  ]);
  assert.equal(status.children.length, 1);
  assert.equal(status.childNodes.length, 1);
  assert.equal(status.textContent, inserted.at(-1));
  assert.equal(status.getAttribute('data-i18n-dynamic'), 'status.invalid');
  assert.equal(status.getAttribute('data-kind'), 'error');
  // The arguments are made in the page's own realm: compared as JSON.
  assert.deepEqual(calls.map((c) => JSON.stringify(c)),
    inserted.map((text) => JSON.stringify({ cmd: 'announce_status', args: { text } })));
});

test('the lines of text that are grid or flex items are paragraphs', () => {
  const { window } = loadWindow({ html: readSrc('index.html') });
  const keys = [...window.document.querySelectorAll('[role="paragraph"]')].map((e) =>
    `${e.tagName.toLowerCase()} ${e.getAttribute('data-i18n')}`);
  assert.deepEqual(keys, ['span header.local.short', 'span header.local.short',
    'span contract.description', 'span result.fileHint', 'span sponsor.description',
    'span footer.note', 'span footer.local']);
});

test('a language switch renews the page\'s parts and controls where they stand, each with its state', async (t) => {
  const page = await openWorkspace({ t });
  const { document } = page;
  const english = document.querySelector('[data-language="en"]');
  const details = document.querySelector('details.compatibility-option');
  const textArea = document.getElementById('extraction-text');
  details.open = true;
  textArea.value = 'kept';
  english.focus();
  const controls = [...document.body.querySelectorAll('a[href], button, summary, textarea')];
  const before = document.body.innerHTML;
  const moved = new Set();
  new page.window.MutationObserver((records) => {
    for (const record of records) for (const node of record.removedNodes) moved.add(node);
  }).observe(document.body, { childList: true, subtree: true });
  english.click();  // the language shown already: no text changes
  await page.settle();
  // Nothing changed but the objects: the same elements in the same places, the same markup, the
  // focus, the open part and the text area's value kept.
  assert.equal(document.body.innerHTML, before);
  assert.deepEqual([...document.body.querySelectorAll('a[href], button, summary, textarea')], controls);
  assert.equal(document.activeElement, english);
  assert.equal(details.open, true);
  assert.equal(textArea.value, 'kept');
  // Every named control outside the dialogs was put back, by itself or with its part of the page,
  // except the focused button; nothing of the dialogs was.
  const renewed = (element) => [...moved].some((node) => node.contains(element));
  assert.deepEqual(controls.filter((c) => !c.closest('dialog') && !renewed(c)), [english]);
  assert.ok(!controls.some((c) => c.closest('dialog') && renewed(c)));
  assert.ok(moved.has(document.querySelector('main')));
});

test('the answer field, left for another control, is put back with its text and selection, unless it keeps ' +
  'the focus or holds a long text', async (t) => {
  const page = await openWorkspace({ t });
  const { document } = page;
  const field = document.getElementById('extraction-text');
  const button = document.getElementById('paste-clipboard');
  document.querySelector('details.compatibility-option').open = true;
  // The field is put back a second after it lost the focus, not before.
  const timers = async () => {
    t.mock.timers.tick(999);
    await page.settle();
    assert.equal(moved.includes(field), false, 'put back before its time');
    t.mock.timers.tick(1);
    await page.settle();
  };
  const moved = [];
  const cases = [
    { name: 'Tab to the clipboard button', text: 'a pasted answer', leave: () => button.focus(), renewed: true },
    { name: 'the window loses the focus', text: 'a pasted answer',
      leave: () => field.dispatchEvent(new page.window.FocusEvent('blur')), renewed: false },
    { name: 'back in the field within the second', text: 'a pasted answer',
      leave: () => { button.focus(); field.focus(); }, renewed: false },
    { name: 'a long answer', text: 'x'.repeat(100001), leave: () => button.focus(), renewed: false },
    { name: 'the longest renewed', text: 'x'.repeat(100000), leave: () => button.focus(), renewed: true },
  ];
  for (const { name, text, leave, renewed } of cases) {
    field.value = text;
    field.focus();
    field.setSelectionRange(2, 9, 'backward');
    moved.length = 0;
    const observer = new page.window.MutationObserver((records) => {
      for (const record of records) moved.push(...record.removedNodes);
    });
    observer.observe(field.parentNode, { childList: true });
    const next = field.nextElementSibling;
    leave();
    await timers();
    observer.disconnect();
    assert.equal(moved.includes(field), renewed, name);
    assert.equal(field.nextElementSibling, next, name);
    assert.equal(field.value, text, name);
    assert.deepEqual([field.selectionStart, field.selectionEnd, field.selectionDirection], [2, 9, 'backward'], name);
  }
});

test('after a native dialog the control that opened it takes the focus anew, unless the user moves on first',
  async (t) => {
    const cases = [
      { name: 'no key pressed', key: null, renewed: true },
      { name: 'a key before the renewal starts', key: 'before', renewed: false },
      { name: 'a key while the control has given up the focus', key: 'during', renewed: false },
    ];
    for (const { name, key, renewed } of cases) {
      await t.test(name, async (st) => {
        const hostBridge = { requestSavePath: async () => null, writeTextToPath: async () => {} };
        const page = await openWorkspace({ t: st, hostBridge });
        const { window, document, contractButton, clipboardButton } = page;
        Object.defineProperty(document, 'hasFocus', { configurable: true, value: () => true });
        const focused = [];
        contractButton.addEventListener('focus', () => focused.push('focus'));
        contractButton.addEventListener('blur', () => focused.push('blur'));
        contractButton.focus();
        focused.length = 0;
        await page.click(contractButton);
        // The native dialog has closed: the window has the keyboard again.
        window.dispatchEvent(new window.FocusEvent('focus'));
        const tab = () => {
          // The user's Tab: the key, then the focus where it leads.
          window.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Tab' }));
          clipboardButton.focus();
        };
        if (key === 'before') tab();
        await page.advance(250);
        if (key === 'during') tab();
        await page.advance(500);
        if (renewed) {
          assert.deepEqual(focused, ['blur', 'focus']);
          assert.equal(document.activeElement, contractButton);
        } else {
          assert.equal(document.activeElement, clipboardButton, 'the focus stays where the user moved it');
        }
      });
    }
  });
