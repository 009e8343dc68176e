'use strict';
// The page's markup as the scripts and style sheets rely on it, and the message tables that
// fill it: every key the page and the controller name is present in both languages.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { loadWindow, readSrc } = require('../support/dom');

const html = readSrc('index.html');
const { document } = new JSDOM(html).window;
const all = (selector) => [...document.querySelectorAll(selector)];

// The tables are private to the script; catch them as it freezes them.
function captureTables() {
  const frozen = [];
  loadWindow({
    scripts: ['js/i18n.js'],
    beforeScripts(window) {
      const freeze = window.Object.freeze;
      window.Object.freeze = (value) => { frozen.push(value); return freeze(value); };
    },
  });
  const messages = frozen.find((value) => value && Object.keys(value).join() === 'en,es');
  assert.ok(messages, 'the script freezes one record of the two tables');
  return messages;
}
const messages = captureTables();

const CONTROLLER_KEYS = ['result.noFile', 'result.pastedResult', 'status.invalid', 'status.readError',
  'status.clipboardError', 'status.downloaded', 'status.downloadError', 'status.extractionSaveError',
  'status.tooLarge', 'status.tooComplex', 'status.restarted'];
const ARIA_KEYS = ['brand.home', 'language.selector', 'header.local.aria', 'trust.aria', 'workspace.aria',
  'workflow.aria', 'workflow.extract.aria', 'workflow.prepare.aria', 'workflow.continue.aria',
  'information.open.aria', 'support.open.aria', 'sponsor.aria'];
const FAMILIES = [['meta', 2], ['a11y', 1], ['brand', 2], ['language', 1], ['header', 3], ['hero', 3],
  ['trust', 4], ['purpose', 5], ['start', 5], ['workspace', 4], ['workflow', 7], ['contract', 3],
  ['result', 11], ['status', 9], ['final', 4], ['privacy', 1], ['aiInformation', 9], ['faq', 9],
  ['information', 18], ['support', 11], ['sponsor', 4], ['footer', 2]];

function pageKeys() {
  return new Set([
    ...all('[data-i18n]').map((e) => e.getAttribute('data-i18n')),
    ...all('[data-i18n-aria-label]').map((e) => e.getAttribute('data-i18n-aria-label')),
    ...all('[data-i18n-content]').map((e) => e.getAttribute('data-i18n-content')),
    ...all('[data-i18n-placeholder]').map((e) => e.getAttribute('data-i18n-placeholder')),
  ]);
}

test('the root starts untranslated, in English and pending', () => {
  assert.match(html, /^<!DOCTYPE html>/);
  assert.equal(document.documentElement.lang, 'en');
  assert.deepEqual([...document.documentElement.classList], ['i18n-pending']);
});

test('the head holds its elements in order', () => {
  const head = [...document.head.children].map((e) => e.outerHTML);
  assert.deepEqual(head, [
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">',
    '<meta name="description" content="" data-i18n-content="meta.description">',
    '<title>Veltrane</title>',
    '<link rel="icon" href="./assets/logo/favicon.png" type="image/png">',
    '<link rel="stylesheet" href="./css/main.css">',
    '<link rel="stylesheet" href="./css/app.css">',
  ]);
});

test('the body loads the six deferred scripts last, in order', () => {
  const scripts = all('script');
  assert.deepEqual(scripts.map((s) => s.getAttribute('src')), ['./js/veltrane-core.bundle.js',
    './js/response-extractor.js', './js/i18n.js', './js/information.js', './js/support.js', './js/app.js']);
  assert.ok(scripts.every((s) => s.defer && s.parentElement === document.body));
  assert.deepEqual([...document.body.children].slice(-6), scripts);
});

test('the body holds its parts in order', () => {
  const parts = [...document.body.children].filter((e) => e.tagName !== 'SCRIPT')
    .map((e) => `${e.tagName.toLowerCase()}.${e.className}`);
  assert.deepEqual(parts, ['a.skip-link', 'header.site-header', 'main.app-shell', 'footer.footer',
    'dialog.information-dialog', 'dialog.information-dialog support-dialog']);
  const main = document.getElementById('main-content');
  assert.deepEqual([...main.children].map((e) => `${e.tagName.toLowerCase()}.${e.className}`), [
    'section.projects-overview', 'section.veltrane-workspace', 'div.semantic-resources', 'aside.sponsor-space']);
});

test('every id that the scripts and style sheets look up is there once', () => {
  const ids = ['main-content', 'page-title', 'purpose-title', 'veltrane-workspace', 'workspace-title',
    'contract-title', 'download-contract', 'download-result', 'extraction-file', 'selected-file-name',
    'extraction-text', 'paste-clipboard', 'processing-status', 'select-file-button', 'ai-title', 'faq-title',
    'information-button', 'information-dialog', 'information-start-button', 'support-button', 'support-dialog',
    'support-close-button'];
  for (const id of ids) assert.equal(all(`[id="${id}"]`).length, 1, id);
  const allIds = all('[id]').map((e) => e.id);
  assert.equal(new Set(allIds).size, allIds.length, 'no id repeats');
  for (const labelled of all('[aria-labelledby]')) {
    assert.ok(document.getElementById(labelled.getAttribute('aria-labelledby')), labelled.className);
  }
});

test('the translation markers come in the counts the page needs', () => {
  const textKeys = all('[data-i18n]').map((e) => e.getAttribute('data-i18n'));
  assert.equal(textKeys.length, 94);
  assert.equal(new Set(textKeys).size, 93);
  assert.deepEqual(textKeys.filter((key, i) => textKeys.indexOf(key) !== i), ['header.local.short']);
  assert.deepEqual(all('[data-i18n-aria-label]').map((e) => e.getAttribute('data-i18n-aria-label')).sort(),
    [...ARIA_KEYS].sort());
  assert.deepEqual(all('[data-i18n-content]').map((e) => e.outerHTML),
    ['<meta name="description" content="" data-i18n-content="meta.description">']);
  assert.deepEqual(all('[data-i18n-placeholder]').map((e) => [e.id, e.getAttribute('data-i18n-placeholder')]),
    [['extraction-text', 'result.pastePlaceholder']]);
  assert.equal(all('[data-i18n-dynamic]').length, 0);
  assert.equal(pageKeys().size, 107);
});

test('every element with a text key is empty in the markup and holds no child element', () => {
  for (const element of all('[data-i18n]')) {
    assert.equal(element.childNodes.length, 0, element.getAttribute('data-i18n'));
  }
  assert.equal(document.getElementById('extraction-text').value, '');
  const status = document.getElementById('processing-status');
  assert.equal(status.childNodes.length, 0);
  assert.equal(status.hasAttribute('data-kind'), false);
});

test('the literal texts are the only texts of the page', () => {
  const walker = document.createTreeWalker(document.body, 4 /* text nodes */);
  const literals = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent.trim() && node.parentElement.tagName !== 'SCRIPT') literals.push(node.textContent.trim());
  }
  assert.deepEqual(literals, ['ES', '/', 'EN', '＋', '→', '→', 'AI', 'P', 'Pontavia',
    'support@example.com']);
  assert.equal(document.title, 'Veltrane');
});

test('the controls carry the states the controller and the style sheets expect', () => {
  const result = document.getElementById('download-result');
  assert.equal(result.disabled, true);
  assert.equal(result.className, 'secondary-button');
  const input = document.getElementById('extraction-file');
  assert.equal(input.type, 'file');
  assert.equal(input.hidden, true);
  assert.equal(input.accept, '.xml,.txt,text/xml,application/xml,text/plain');
  assert.equal(document.getElementById('select-file-button').htmlFor, 'extraction-file');
  const text = document.getElementById('extraction-text');
  assert.deepEqual([text.rows, text.getAttribute('spellcheck'), text.closest('details').className],
    [6, 'false', 'compatibility-option']);
  assert.equal(document.getElementById('paste-clipboard').closest('details'), text.closest('details'));
  const status = document.getElementById('processing-status');
  assert.deepEqual([status.className, status.getAttribute('role'), status.getAttribute('aria-live')],
    ['engine-status status', 'status', 'polite']);
  assert.ok(all('details').length === 6 && all('details').every((d) => !d.open));
  assert.ok(all('dialog').every((d) => !d.hasAttribute('open')));
  for (const button of all('button')) assert.equal(button.type, 'button');
  assert.deepEqual(all('[data-language]').map((b) => [b.tagName, b.getAttribute('data-language')]),
    [['BUTTON', 'es'], ['BUTTON', 'en']]);
});

test('the links lead where the page says', () => {
  const href = (selector) => document.querySelector(selector).getAttribute('href');
  assert.equal(href('.skip-link'), '#main-content');
  assert.equal(href('.brand'), './');
  assert.equal(href('.veltrane2-start-panel .primary-button'), '#veltrane-workspace');
  const sponsor = document.querySelector('.sponsor-link');
  assert.deepEqual([sponsor.getAttribute('href'), sponsor.target, sponsor.rel],
    ['https://www.example.com/pontavia', '_blank', 'noopener noreferrer']);
  const mail = document.querySelector('.support-contact .support-email');
  assert.equal(mail.getAttribute('href'), `mailto:${mail.textContent}`);
  assert.equal(mail.hasAttribute('target'), false);
});

test('every image is decorative', () => {
  const images = all('img');
  assert.equal(images.length, 13);
  for (const image of images) {
    assert.equal(image.getAttribute('alt'), '', image.src);
    assert.ok(image.closest('[aria-hidden="true"]'), image.getAttribute('src'));
  }
});

test('both tables hold the same 118 keys in family order, none of them empty', () => {
  const english = Object.keys(messages.en);
  assert.equal(english.length, 118);
  assert.deepEqual(Object.keys(messages.es), english);
  assert.ok(Object.isFrozen(messages) && Object.isFrozen(messages.en) && Object.isFrozen(messages.es));
  const families = [];
  for (const key of english) {
    assert.match(key, /^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*){1,2}$/, key);
    const family = key.split('.')[0];
    if (families.at(-1)?.[0] === family) families.at(-1)[1] += 1;
    else families.push([family, 1]);
  }
  assert.deepEqual(families, FAMILIES);
  for (const code of ['en', 'es']) {
    for (const [key, value] of Object.entries(messages[code])) {
      assert.ok(typeof value === 'string' && value.trim() !== '' && value === value.trim(), `${code} ${key}`);
      assert.doesNotMatch(value, /[<>{}]|%[sd]|\$\{|\.\.\./, `${code} ${key} is plain text`);
    }
  }
});

test('every key that the page, localization and the controller name has both texts, and no other', () => {
  const named = new Set([...pageKeys(), 'meta.title', ...CONTROLLER_KEYS]);
  assert.deepEqual([...named].sort(), Object.keys(messages.en).sort());
});

test('the given texts are used exactly', () => {
  const given = {
    'meta.title': ['Veltrane — Continue an AI conversation in a new chat',
      'Veltrane — Continúa una conversación de IA en un chat nuevo'],
    'brand.name': ['Veltrane', 'Veltrane'],
    'brand.home': ['Veltrane, home', 'Veltrane, inicio'],
    'language.selector': ['Select language', 'Seleccionar idioma'],
    'hero.title': ['Your projects continue here.', 'Tus proyectos continúan aquí.'],
    'start.action': ['Start veltrane', 'Iniciar veltranidad'],
    'workspace.title': ['Create a Veltrane file', 'Crea un archivo de Veltrane'],
    'workflow.extract': ['Extract', 'Extrae'],
    'workflow.prepare': ['Prepare', 'Prepara'],
    'workflow.continue': ['Continue', 'Continúa'],
    'workflow.extract.aria': ['Step 1: extract', 'Paso 1: extraer'],
    'workflow.prepare.aria': ['Step 2: prepare', 'Paso 2: preparar'],
    'workflow.continue.aria': ['Step 3: continue', 'Paso 3: continuar'],
    'contract.action': ['Download extraction file', 'Descargar archivo de extracción'],
    'result.fileHint': ['Result file from your AI', 'Archivo de resultado de tu IA'],
    'result.action': ['Load veltrane', 'Cargar veltranidad'],
    'result.noFile': ['No extraction file selected', 'Ningún archivo de extracción seleccionado'],
    'result.clipboardAction': ['Paste from clipboard', 'Pegar desde el portapapeles'],
    'result.pastedResult': ['Pasted extraction result', 'Resultado de extracción pegado'],
    'status.invalid': [
      'This extraction result is not valid. Load or paste the complete result from your AI and try again.',
      'Este resultado de extracción no es válido. Carga o pega el resultado completo de tu IA e inténtalo de nuevo.'],
    'status.readError': ['The selected file could not be read.', 'No se pudo leer el archivo seleccionado.'],
    'status.clipboardError': ['The clipboard could not be read or does not contain a result.',
      'No se pudo leer el portapapeles o no contiene un resultado.'],
    'status.downloaded': ['Your Veltrane file was downloaded.', 'Tu archivo de Veltrane se descargó.'],
    'final.title': ['Continue', 'Continúa'],
    'final.empty': ['Your prepared veltrane will appear here.', 'Tu veltranidad preparada aparecerá aquí.'],
    'final.action': ['Download Veltrane file', 'Descargar archivo de Veltrane'],
    'information.doesNot.title': ['What doesn’t it do?', '¿Qué no hace?'],
    'information.close': ['Understood', 'Entendido'],
    'support.open': ['Support', 'Apoyar'],
    'support.title': ['Help sustain Veltrane', 'Ayuda a sostener Veltrane'],
    'support.close': ['Close', 'Cerrar'],
    'sponsor.label': ['Sponsored space', 'Espacio patrocinado'],
    'sponsor.action': ['Discover →', 'Conocer →'],
    'footer.note': ['Veltrane · Free experimental tool', 'Veltrane · Herramienta gratuita y experimental'],
    'footer.local': ['Local processing · No account required', 'Procesamiento local · Sin cuenta'],
  };
  for (const [key, [english, spanish]] of Object.entries(given)) {
    assert.equal(messages.en[key], english, key);
    assert.equal(messages.es[key], spanish, key);
  }
});

test('the Spanish table is Spanish apart from names and the status of a failed save is ours', () => {
  const same = Object.keys(messages.en).filter((key) => messages.en[key] === messages.es[key]);
  assert.deepEqual(same, ['brand.name']);
  assert.notEqual(messages.en['status.downloadError'], messages.en['status.downloaded']);
  assert.notEqual(messages.es['status.downloadError'], messages.es['status.downloaded']);
});
