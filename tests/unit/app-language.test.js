'use strict';
// The staged texts and the ready text follow the controller's own language rule, and a
// language switch rewrites texts shown by key but never a staged text already shown.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openWorkspace, readFixture } = require('../support/workspace-page');

const ANSWER = readFixture('answer.txt');
const STAGES = {
  en: ['Reading veltrane state...', 'Comparing and consolidating context...', 'Preparing veltrane file...',
    'Veltrane file ready.'],
  es: ['Leyendo el estado de veltranidad...', 'Comparando y consolidando el contexto...',
    'Preparando archivo de veltranidad...', 'Archivo de veltranidad listo.'],
};

async function stagedTexts(page) {
  page.paste(ANSWER);
  await page.settle();
  const seen = [page.status.textContent];
  for (let stage = 1; stage <= 3; stage += 1) {
    await page.advance(1500);
    seen.push(page.status.textContent);
  }
  return seen;
}

test('the staged texts take an exact stored language first, then the navigator', async (t) => {
  const cases = [
    { stored: null, navigator: 'es-MX', page: 'es', staged: 'es' },
    { stored: null, navigator: 'en-US', page: 'en', staged: 'en' },
    { stored: null, navigator: undefined, page: 'en', staged: 'en' },
    { stored: 'es', navigator: 'en-US', page: 'es', staged: 'es' },
    { stored: 'en', navigator: 'es-ES', page: 'en', staged: 'en' },
    // The two rules part: the page falls back to English, the staged texts to the navigator.
    { stored: 'fr', navigator: 'es-ES', page: 'en', staged: 'es' },
    { stored: 'ES', navigator: 'es-AR', page: 'en', staged: 'es' },
    { stored: 'fr', navigator: 'en-US', page: 'en', staged: 'en' },
    { stored: '', navigator: 'es', page: 'es', staged: 'es' },
  ];
  for (const { stored, navigator, page: pageLanguage, staged } of cases) {
    await t.test(`stored ${JSON.stringify(stored)}, navigator ${JSON.stringify(navigator)}`, async (st) => {
      const storage = stored === null ? {} : { 'veltrane-language': stored };
      const page = await openWorkspace({ t: st, storage, language: navigator });
      assert.equal(page.document.documentElement.lang, pageLanguage);
      assert.deepEqual(await stagedTexts(page), STAGES[staged]);
    });
  }
});

test('with storage that fails, the staged texts follow the navigator whatever the page shows', async (t) => {
  const page = await openWorkspace({ t, throwingStorage: true, language: 'es-ES' });
  page.switchLanguage('en');
  assert.equal(page.document.documentElement.lang, 'en');
  assert.deepEqual(await stagedTexts(page), STAGES.es);
  assert.deepEqual(page.uncaught, []);
});

test('with storage that cannot be written, the staged texts follow what is stored', async (t) => {
  const storageStub = { getItem: () => 'en', setItem() { throw new Error('QuotaExceededError'); } };
  const page = await openWorkspace({ t, storageStub, language: 'es-ES' });
  page.switchLanguage('es');
  assert.equal(page.document.documentElement.lang, 'es');
  assert.deepEqual(await stagedTexts(page), STAGES.en);
});

test('a switch during processing leaves the shown staged text and changes the next one', async (t) => {
  const page = await openWorkspace({ t, language: 'en-US' });
  page.paste(ANSWER);
  await page.advance(700);
  assert.equal(page.status.textContent, STAGES.en[0]);
  page.switchLanguage('es');
  assert.equal(page.status.textContent, STAGES.en[0], 'the shown text stays');
  await page.advance(800);
  assert.equal(page.status.textContent, STAGES.es[1]);
  page.switchLanguage('en');
  assert.equal(page.status.textContent, STAGES.es[1]);
  await page.advance(1500);
  assert.equal(page.status.textContent, STAGES.en[2]);
  page.switchLanguage('es');
  await page.advance(1500);
  assert.equal(page.status.textContent, STAGES.es[3]);
  page.switchLanguage('en');
  assert.equal(page.status.textContent, STAGES.es[3], 'the ready text stays too');
  assert.equal(page.status.getAttribute('data-kind'), 'success');
});

test('a status shown by key follows every switch', async (t) => {
  const page = await openWorkspace({ t, language: 'en-US' });
  page.paste('not an answer');
  await page.settle();
  const english = page.status.textContent;
  page.switchLanguage('es');
  assert.equal(page.status.textContent,
    'Este resultado de extracción no es válido. Carga o pega el resultado completo de tu IA e inténtalo de nuevo.');
  page.switchLanguage('en');
  assert.equal(page.status.textContent, english);
  assert.equal(page.status.getAttribute('data-kind'), 'error');
});
