'use strict';
// Choice, switching and persistence of the interface language, and how a translation treats
// the page's markers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openWorkspace } = require('../support/workspace-page');

const STORAGE_KEY = 'veltrane-language';
const I18N_ONLY = ['js/i18n.js'];
const TITLE = {
  en: 'Veltrane — Continue an AI conversation in a new chat',
  es: 'Veltrane — Continúa una conversación de IA en un chat nuevo',
};

function openI18n(t, options = {}) {
  return openWorkspace({ t, scripts: I18N_ONLY, ...options });
}

function pressed(page) {
  return Object.fromEntries([...page.document.querySelectorAll('[data-language]')]
    .map((button) => [button.dataset.language, button.getAttribute('aria-pressed')]));
}

function shownLanguage(page) {
  const root = page.document.documentElement;
  assert.equal(page.document.title, TITLE[root.lang], 'the title follows the root language');
  return root.lang;
}

test('the language at start follows a stored choice first, then the navigator', async (t) => {
  const cases = [
    { stored: null, navigator: 'es-MX', expected: 'es' },
    { stored: null, navigator: 'ES', expected: 'es' },
    { stored: null, navigator: 'es', expected: 'es' },
    { stored: null, navigator: 'en-US', expected: 'en' },
    { stored: null, navigator: 'fr', expected: 'en' },
    { stored: null, navigator: 'pt-BR', expected: 'en' },
    { stored: null, navigator: undefined, expected: 'en' },
    { stored: null, navigator: '', expected: 'en' },
    { stored: 'es', navigator: 'en-US', expected: 'es' },
    { stored: 'en', navigator: 'es-ES', expected: 'en' },
    { stored: 'fr', navigator: 'es-ES', expected: 'en' },
    { stored: 'ES', navigator: 'es-ES', expected: 'en' },
    { stored: 'constructor', navigator: 'es-ES', expected: 'en' },
    { stored: '', navigator: 'es-AR', expected: 'es' },
  ];
  for (const { stored, navigator, expected } of cases) {
    await t.test(`stored ${JSON.stringify(stored)}, navigator ${JSON.stringify(navigator)}`, async (st) => {
      const storage = stored === null ? {} : { [STORAGE_KEY]: stored };
      const page = await openI18n(st, { storage, language: navigator });
      assert.equal(shownLanguage(page), expected);
      assert.deepEqual(pressed(page), { es: String(expected === 'es'), en: String(expected === 'en') });
      assert.equal(page.document.documentElement.classList.contains('i18n-pending'), false);
      assert.equal(page.window.localStorage.getItem(STORAGE_KEY), stored, 'start-up writes nothing');
    });
  }
});

test('switching to Spanish translates the page, presses its button and stores the choice', async (t) => {
  const page = await openI18n(t, { language: 'en-GB' });
  const heading = page.document.querySelector('[data-i18n="workflow.extract"]');
  const textArea = page.textArea;
  const brandLink = page.document.querySelector('.brand');
  const description = page.document.querySelector('meta[name="description"]');
  assert.equal(heading.textContent, 'Extract');
  const english = { placeholder: textArea.placeholder, label: brandLink.getAttribute('aria-label'),
    description: description.content };

  page.switchLanguage('es');

  assert.equal(shownLanguage(page), 'es');
  assert.deepEqual(pressed(page), { es: 'true', en: 'false' });
  assert.equal(page.window.localStorage.getItem(STORAGE_KEY), 'es');
  assert.equal(heading.textContent, 'Extrae');
  assert.equal(brandLink.getAttribute('aria-label'), 'Veltrane, inicio');
  assert.notEqual(textArea.placeholder, english.placeholder);
  assert.notEqual(description.content, english.description);
  assert.equal(page.document.querySelector('[data-i18n="brand.name"]').textContent, 'Veltrane');
  // The literals of the page stay as they are.
  assert.deepEqual([...page.document.querySelectorAll('[data-language]')].map((b) => b.textContent), ['ES', 'EN']);
  assert.equal(page.document.querySelector('.sponsor-copy strong').textContent, 'Pontavia');

  page.switchLanguage('en');
  assert.equal(shownLanguage(page), 'en');
  assert.equal(heading.textContent, 'Extract');
  assert.equal(textArea.placeholder, english.placeholder);
  assert.equal(page.window.localStorage.getItem(STORAGE_KEY), 'en');
});

test('pressing the language already shown stores it and translates again', async (t) => {
  const page = await openI18n(t, { language: 'es-ES' });
  const line = page.fileName;
  line.textContent = 'scribbled over';
  page.switchLanguage('es');
  assert.equal(page.window.localStorage.getItem(STORAGE_KEY), 'es');
  assert.equal(line.textContent, 'Ningún archivo de extracción seleccionado');
});

test('local storage that fails on every access never stops the language switch', async (t) => {
  for (const navigator of ['es-ES', 'en-US']) {
    await t.test(`navigator ${navigator}`, async (st) => {
      const page = await openI18n(st, { throwingStorage: true, language: navigator });
      const start = navigator.startsWith('es') ? 'es' : 'en';
      const other = start === 'es' ? 'en' : 'es';
      assert.equal(shownLanguage(page), start);
      page.switchLanguage(other);
      assert.equal(shownLanguage(page), other);
      assert.deepEqual(page.uncaught, []);
      assert.deepEqual(page.logs, [], 'nothing is reported');
    });
  }
});

test('a write that local storage refuses still switches for this page only', async (t) => {
  const writes = [];
  const storageStub = {
    getItem: () => null,
    setItem(key, value) { writes.push([key, value]); throw new Error('QuotaExceededError'); },
  };
  const page = await openI18n(t, { storageStub, language: 'en-US' });
  page.switchLanguage('es');
  assert.equal(shownLanguage(page), 'es');
  assert.deepEqual(writes, [[STORAGE_KEY, 'es']]);
  assert.deepEqual(page.uncaught, []);
});

test('a language without a table changes and stores nothing', async (t) => {
  const page = await openI18n(t, {
    language: 'en-US',
    prepare(window) {
      const button = window.document.createElement('button');
      button.setAttribute('data-language', 'de');
      window.document.querySelector('.language-switch').append(button);
    },
  });
  const before = page.document.body.innerHTML;
  page.switchLanguage('de');
  assert.equal(shownLanguage(page), 'en');
  assert.equal(page.window.localStorage.getItem(STORAGE_KEY), null);
  assert.equal(page.document.body.innerHTML, before);
});

test('setText writes by key so that later switches translate the text again', async (t) => {
  const page = await openI18n(t, { language: 'en-US' });
  const { setText } = page.window.Veltrane2I18n;
  const status = page.status;

  setText(status, 'status.invalid');
  assert.equal(status.getAttribute('data-i18n-dynamic'), 'status.invalid');
  assert.equal(status.textContent,
    'This extraction result is not valid. Load or paste the complete result from your AI and try again.');
  page.switchLanguage('es');
  assert.equal(status.textContent,
    'Este resultado de extracción no es válido. Carga o pega el resultado completo de tu IA e inténtalo de nuevo.');

  // A text of a script's own, once its key is gone, is left alone by later switches.
  status.removeAttribute('data-i18n-dynamic');
  status.textContent = 'own words';
  page.switchLanguage('en');
  assert.equal(status.textContent, 'own words');
});

test('a key placed by a script wins over the page key on the same element', async (t) => {
  const page = await openI18n(t, { language: 'en-US' });
  const line = page.fileName;
  assert.equal(line.getAttribute('data-i18n'), 'result.noFile');
  page.window.Veltrane2I18n.setText(line, 'result.pastedResult');
  for (const code of ['es', 'en', 'es']) {
    page.switchLanguage(code);
    assert.equal(line.textContent, code === 'es' ? 'Resultado de extracción pegado' : 'Pasted extraction result');
  }
});

test('text falls back to the key itself for a key in neither table', async (t) => {
  const page = await openI18n(t, { language: 'es-ES' });
  const { text, setText } = page.window.Veltrane2I18n;
  assert.equal(text('status.downloaded'), 'Tu archivo de Veltrane se descargó.');
  assert.equal(text('status.unknownThing'), 'status.unknownThing');
  assert.equal(text('toString'), 'toString', 'inherited names are not texts');
  const element = page.document.createElement('p');
  setText(element, 'nowhere.key');
  assert.equal(element.textContent, 'nowhere.key');
});

test('texts are written as text, never as markup', async (t) => {
  const page = await openI18n(t, { language: 'en-US' });
  const element = page.document.createElement('p');
  page.document.body.append(element);
  page.window.Veltrane2I18n.setText(element, '<b>bold</b>');
  assert.equal(element.children.length, 0);
  assert.equal(element.textContent, '<b>bold</b>');
});

test('the published object holds exactly setText and text and cannot be changed', async (t) => {
  const page = await openI18n(t);
  const api = page.window.Veltrane2I18n;
  assert.deepEqual(Object.keys(api), ['setText', 'text']);
  assert.equal(Object.isFrozen(api), true);
});

test('the page stays pending until localization runs', async (t) => {
  const page = await openWorkspace({ t, scripts: [] });
  assert.equal(page.document.documentElement.classList.contains('i18n-pending'), true);
  assert.equal(page.document.title, 'Veltrane');
  page.window.eval(require('../support/dom').readSrc('js/i18n.js'));
  assert.equal(page.document.documentElement.classList.contains('i18n-pending'), false);
});
