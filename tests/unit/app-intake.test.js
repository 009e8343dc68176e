'use strict';
// The four ways an answer comes in (file, paste, input from a paste, clipboard button), and
// what each does to the revision, the result, the file name line and the status line.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openWorkspace, openWithResult, readFixture, fakeHostBridge } = require('../support/workspace-page');

const ANSWER = readFixture('answer.txt');
const EXPECTED = readFixture('expected-resume.xml');
const FIRST_STAGE = 'Reading veltrane state...';
const READY = 'Veltrane file ready.';
const TEXT = {
  noFile: ['No extraction file selected', 'Ningún archivo de extracción seleccionado'],
  pasted: ['Pasted extraction result', 'Resultado de extracción pegado'],
  readError: ['The selected file could not be read.', 'No se pudo leer el archivo seleccionado.'],
  clipboardError: ['The clipboard could not be read or does not contain a result.',
    'No se pudo leer el portapapeles o no contiene un resultado.'],
};

// A stand-in for a chosen file whose read the test finishes or fails when it chooses.
function pendingFile(name) {
  const file = { name };
  file.read = new Promise((resolve, reject) => { file.finish = resolve; file.fail = reject; });
  file.text = () => file.read;
  return file;
}

test('a chosen file shows its name as plain text and is processed', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge });
  page.textArea.value = 'left alone';
  page.chooseFiles([page.file(ANSWER, 'chat-answer.txt')]);
  await page.settle();
  assert.equal(page.fileName.textContent, 'chat-answer.txt');
  assert.equal(page.fileName.hasAttribute('data-i18n'), false);
  assert.equal(page.fileName.hasAttribute('data-i18n-dynamic'), false);
  assert.deepEqual(page.shown(), [FIRST_STAGE, 'working', true]);
  await page.advance(4500);
  assert.deepEqual(await page.saveResult(hostBridge), [EXPECTED]);
  assert.equal(page.textArea.value, 'left alone', 'a file choice leaves the text area');
  page.switchLanguage('es');
  assert.equal(page.fileName.textContent, 'chat-answer.txt', 'a file name follows no switch');
});

test('Enter and Space on the load control open the file choice once per press; other keys do not', async (t) => {
  const page = await openWorkspace({ t });
  const control = page.document.getElementById('select-file-button');
  const opened = [];
  page.fileInput.addEventListener('click', (event) => { opened.push(event.isTrusted); event.preventDefault(); });
  // Each step is a key event on the control, or what ends a held key without its release reaching
  // the page: the window losing the focus, or the file chooser answering. The web view flags a
  // press after such an end as a repeat, since it never saw the release.
  const down = (key, repeat = false) => ['keydown', { key, repeat }];
  const up = (key) => ['keyup', { key }];
  const cases = [
    ['Enter', [down('Enter')], 1],
    ['Space', [down(' ')], 1],
    ['Enter held down', [down('Enter'), down('Enter', true), down('Enter', true)], 1],
    ['Enter pressed twice', [down('Enter'), up('Enter'), down('Enter')], 2],
    ['Enter after a cancelled choice', [down('Enter'), ['cancel'], down('Enter', true)], 2],
    ['Space after a chosen file', [down(' '), ['change'], down(' ', true)], 2],
    ['Enter after the window lost the focus', [down('Enter'), ['blur'], down('Enter', true)], 2],
    ['Space released, Enter held', [down(' '), up(' '), down('Enter'), down('Enter', true)], 2],
    ['a', [down('a')], 0],
    ['Tab', [down('Tab')], 0],
  ];
  for (const [name, steps, opens] of cases) {
    opened.length = 0;
    // Every case starts with no key held.
    page.window.dispatchEvent(new page.window.Event('blur'));
    for (const [type, init] of steps) {
      if (type === 'blur') {
        page.window.dispatchEvent(new page.window.Event('blur'));
      } else if (type === 'cancel' || type === 'change') {
        page.fileInput.dispatchEvent(new page.window.Event(type));
      } else {
        const event = new page.window.KeyboardEvent(type, { ...init, bubbles: true, cancelable: true });
        control.dispatchEvent(event);
        const controlKey = init.key === 'Enter' || init.key === ' ';
        if (type === 'keydown') assert.equal(event.defaultPrevented, controlKey, `${name}: ${init.key}`);
      }
    }
    assert.equal(opened.length, opens, name);
  }
});

test('a cancelled file choice drops the result and empties the status line for good', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWithResult({ t, hostBridge });
  page.chooseFiles([]);
  await page.settle();
  assert.equal(page.resultButton.disabled, true);
  assert.deepEqual(await page.saveResult(hostBridge), [], 'nothing is left to save');
  assert.equal(page.fileName.textContent, TEXT.noFile[0]);
  assert.equal(page.fileName.getAttribute('data-i18n-dynamic'), 'result.noFile');
  assert.equal(page.status.textContent, '');
  assert.equal(page.status.getAttribute('data-kind'), 'success', 'the kind stays as it was');
  page.switchLanguage('es');
  assert.equal(page.status.textContent, '', 'still empty after a switch');
  assert.equal(page.fileName.textContent, TEXT.noFile[1]);
});

test('a cancelled file choice after a status by key leaves nothing for a switch to restore', async (t) => {
  const page = await openWorkspace({ t });
  page.paste('no answer here');
  await page.settle();
  assert.equal(page.status.getAttribute('data-i18n-dynamic'), 'status.invalid');
  page.chooseFiles([]);
  page.switchLanguage('es');
  assert.equal(page.status.textContent, '');
  assert.equal(page.status.hasAttribute('data-i18n-dynamic'), false);
});

test('a cancelled file choice supersedes a submission in progress', async (t) => {
  const page = await openWorkspace({ t });
  page.paste(ANSWER);
  await page.advance(1000);
  page.chooseFiles([]);
  await page.advance(6000);
  assert.deepEqual(page.shown(), ['', 'working', true]);
});

test('a file that cannot be read shows the read error and keeps its name', async (t) => {
  const page = await openWithResult({ t });
  const file = pendingFile('lost.xml');
  page.chooseFiles([file]);
  await page.settle();
  assert.equal(page.resultButton.disabled, true, 'the choice itself clears the result');
  file.fail(new Error('NotReadableError'));
  await page.settle();
  assert.deepEqual(page.shown(), [TEXT.readError[0], 'error', true]);
  assert.equal(page.fileName.textContent, 'lost.xml');
  page.switchLanguage('es');
  assert.equal(page.status.textContent, TEXT.readError[1]);
  assert.deepEqual(page.uncaught, []);
});

test('a file read that a newer intake overtook is dropped, failed or not', async (t) => {
  for (const outcome of ['finish', 'fail']) {
    await t.test(outcome, async (st) => {
      const page = await openWorkspace({ t: st });
      const file = pendingFile('slow.xml');
      page.chooseFiles([file]);
      await page.settle();
      page.paste(ANSWER);
      await page.advance(1000);
      if (outcome === 'finish') file.finish('not an answer');
      else file.fail(new Error('gone'));
      await page.advance(3500);
      assert.deepEqual(page.shown(), [READY, 'success', false]);
    });
  }
});

test('a paste replaces whatever the text area held and processes only the pasted text', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge });
  page.textArea.value = 'notes typed before the paste';
  const cancelled = page.paste(ANSWER);
  assert.equal(cancelled, true, 'the text area\'s own paste is cancelled');
  assert.equal(page.textArea.value, ANSWER);
  assert.equal(page.fileName.textContent, TEXT.pasted[0]);
  assert.equal(page.fileName.getAttribute('data-i18n-dynamic'), 'result.pastedResult');
  await page.advance(4500);
  assert.deepEqual(await page.saveResult(hostBridge), [EXPECTED]);
  page.switchLanguage('es');
  assert.equal(page.fileName.textContent, TEXT.pasted[1]);
});

test('a paste without text does nothing and lets the text area paste by itself', async (t) => {
  for (const data of [undefined, '']) {
    await t.test(`clipboard data ${JSON.stringify(data)}`, async (st) => {
      const page = await openWithResult({ t: st });
      page.textArea.value = 'kept';
      assert.equal(page.paste(data), false);
      await page.advance(6000);
      assert.equal(page.textArea.value, 'kept');
      assert.deepEqual(page.shown(), [READY, 'success', false]);
      assert.equal(page.fileName.textContent, TEXT.pasted[0]);
    });
  }
});

test('typing, dropping and deleting in the text area never start processing', async (t) => {
  for (const inputType of ['insertText', 'insertFromDrop', 'deleteContentBackward', 'insertLineBreak', undefined]) {
    await t.test(String(inputType), async (st) => {
      const hostBridge = fakeHostBridge();
      const page = await openWithResult({ t: st, hostBridge });
      page.input(ANSWER, inputType);
      await page.advance(6000);
      assert.deepEqual(page.shown(), [READY, 'success', false]);
      assert.deepEqual(await page.saveResult(hostBridge), [EXPECTED]);
    });
  }
});

test('an input from a paste that the paste handler let through submits the whole text area', async (t) => {
  const page = await openWorkspace({ t });
  page.input(ANSWER, 'insertFromPaste');
  await page.settle();
  assert.deepEqual(page.shown(), [FIRST_STAGE, 'working', true]);
  assert.equal(page.fileName.textContent, TEXT.pasted[0]);
  await page.advance(4500);
  assert.deepEqual(page.shown(), [READY, 'success', false]);

  // What was there before the paste counts too, so this one fails.
  page.input(`earlier notes\n${ANSWER}`, 'insertFromPaste');
  await page.settle();
  assert.equal(page.status.getAttribute('data-i18n-dynamic'), 'status.invalid');
});

test('an input from a paste that leaves the text area empty does nothing', async (t) => {
  const page = await openWithResult({ t });
  page.input('', 'insertFromPaste');
  await page.advance(6000);
  assert.deepEqual(page.shown(), [READY, 'success', false]);
});

test('the clipboard button fills the text area and processes the clipboard text', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge, clipboard: { readText: async () => ANSWER } });
  page.textArea.value = 'old';
  page.clipboardButton.click();
  await page.settle();
  assert.equal(page.textArea.value, ANSWER);
  assert.equal(page.fileName.textContent, TEXT.pasted[0]);
  assert.deepEqual(page.shown(), [FIRST_STAGE, 'working', true]);
  await page.advance(4500);
  assert.deepEqual(await page.saveResult(hostBridge), [EXPECTED]);
});

test('an empty, refused or missing clipboard shows the clipboard error and keeps an earlier result', async (t) => {
  const clipboards = {
    empty: { readText: async () => '' },
    refused: { readText: async () => { throw new Error('NotAllowedError'); } },
    'not a text': { readText: async () => undefined },
    missing: undefined,
  };
  for (const [name, clipboard] of Object.entries(clipboards)) {
    await t.test(name, async (st) => {
      const hostBridge = fakeHostBridge();
      const page = await openWithResult({ t: st, hostBridge, clipboard });
      page.textArea.value = 'kept';
      page.clipboardButton.click();
      await page.settle();
      assert.deepEqual(page.shown(), [TEXT.clipboardError[0], 'error', false]);
      assert.equal(page.textArea.value, 'kept');
      page.switchLanguage('es');
      assert.equal(page.status.textContent, TEXT.clipboardError[1]);
      assert.deepEqual(await page.saveResult(hostBridge), [EXPECTED], 'the earlier result is still savable');
      assert.deepEqual(page.uncaught, []);
    });
  }
});

test('a clipboard failure supersedes a submission in progress', async (t) => {
  const page = await openWorkspace({ t, clipboard: { readText: async () => '' } });
  page.paste(ANSWER);
  await page.advance(2000);
  page.clipboardButton.click();
  await page.advance(6000);
  assert.deepEqual(page.shown(), [TEXT.clipboardError[0], 'error', true]);
});

test('a clipboard read that a newer intake overtook is dropped', async (t) => {
  let finish;
  const clipboard = { readText: () => new Promise((resolve) => { finish = resolve; }) };
  const page = await openWorkspace({ t, clipboard });
  page.clipboardButton.click();
  await page.settle();
  page.paste(ANSWER);
  await page.advance(1000);
  finish('not an answer');
  await page.advance(3500);
  assert.deepEqual(page.shown(), [READY, 'success', false]);
  assert.equal(page.textArea.value, ANSWER, 'the late clipboard text is not written');
});

// Far above the largest real answer (about 2 MB); counted in UTF-16 code units for a text and in
// bytes for a file.
const ANSWER_LIMIT = 16 * 1024 * 1024;
const TOO_LARGE = [
  'This extraction result is far larger than any real one (over 16 MB), so it was not loaded. Check that you chose the right file or copied only the result from your AI.',
  'Este resultado de extracción es mucho más grande que cualquier resultado real (más de 16 MB), así que no se cargó. Comprueba que elegiste el archivo correcto o que copiaste solo el resultado de tu IA.',
];

// Opens the workspace with every XML parse counted and the clipboard answering `clipboardText`.
async function openCounting(t, clipboardText) {
  const counts = { parses: 0, clipboardReads: 0 };
  const page = await openWorkspace({
    t,
    clipboard: { readText: async () => { counts.clipboardReads += 1; return clipboardText; } },
    prepare(w) {
      const parse = w.DOMParser.prototype.parseFromString;
      w.DOMParser.prototype.parseFromString = function counted(...args) {
        counts.parses += 1;
        return parse.apply(this, args);
      };
    },
  });
  return { page, counts };
}

test('an answer over 16 MiB is refused on every path before it is read, parsed or shown', async (t) => {
  const huge = 'x'.repeat(ANSWER_LIMIT + 1);
  // Each path: how to take the answer in, and what the text area holds afterwards.
  const paths = {
    file: async (page, file) => { page.chooseFiles([file]); await page.settle(); return ANSWER; },
    paste: async (page) => { assert.equal(page.paste(huge), true, 'the paste is cancelled'); return ANSWER; },
    'input from a paste the paste handler did not see': async (page) => {
      page.input(huge, 'insertFromPaste');
      return '';
    },
    'clipboard button': async (page) => { await page.click(page.clipboardButton); return ANSWER; },
  };
  for (const [name, takeIn] of Object.entries(paths)) {
    await t.test(name, async (st) => {
      const { page, counts } = await openCounting(st, huge);
      const file = { name: 'huge.txt', size: ANSWER_LIMIT + 1, reads: 0 };
      file.text = async () => { file.reads += 1; return huge; };
      // A valid answer in progress, which the refused one supersedes.
      page.paste(ANSWER);
      await page.settle();
      const parsesBefore = counts.parses;
      const textArea = await takeIn(page, file);
      assert.deepEqual(page.shown(), [TOO_LARGE[0], 'error', true]);
      assert.equal(page.textArea.value, textArea, 'the oversized text never stays in the text area');
      assert.equal(file.reads, 0, 'a file over the limit is never read');
      assert.equal(counts.parses, parsesBefore, 'nothing is parsed');
      await page.advance(4500);
      assert.deepEqual(page.shown(), [TOO_LARGE[0], 'error', true], 'the answer in progress gave way');
      page.switchLanguage('es');
      assert.equal(page.status.textContent, TOO_LARGE[1]);
      assert.deepEqual(page.uncaught, []);
    });
  }
});

test('an answer of exactly 16 MiB is taken in and checked as usual', async (t) => {
  const { page } = await openCounting(t, '');
  const longest = 'x'.repeat(ANSWER_LIMIT);
  assert.equal(page.paste(longest), true);
  assert.equal(page.textArea.value.length, ANSWER_LIMIT);
  await page.settle();
  assert.deepEqual(page.shown(),
    ['This extraction result is not valid. Load or paste the complete result from your AI and try again.', 'error', true]);
});
