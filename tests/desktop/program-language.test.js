'use strict';
// The language chosen in the real program outlives a restart: the page comes back in Spanish,
// and an information dialog not yet acknowledged opens in the chosen language too.
const test = require('node:test');
const assert = require('node:assert/strict');
const { withProfile, storedValues, differingPixels } = require('../support/program.js');

const kDialogChangesAtLeast = 100000;
const kSamePageAtMost = 6000;
// Another language rewrites most texts of the page and of the dialog.
const kOtherLanguageAtLeast = 8000;
const kTitleSpot = [200, 205];

test('Spanish chosen on the page is kept at the next start, dialog included', async () => {
  await withProfile(async (profile, start) => {
    const first = await start();
    const englishDialog = first.screenshot('language-english-dialog');
    // Escape leaves the dialog unacknowledged, so that it opens again after the restart.
    await first.press('Escape');
    await first.changedFrom(englishDialog, kDialogChangesAtLeast);
    const englishPage = first.screenshot('language-english-page');
    // Just before the page's title in keyboard order: "EN", and before it "ES".
    await first.click(...kTitleSpot);
    await first.press('shift+Tab', 'shift+Tab', 'space');
    await first.changedFrom(englishPage, kOtherLanguageAtLeast);
    const spanishPage = first.screenshot('language-spanish-page');
    assert.equal(await first.close(), 0);
    const stored = storedValues(profile);
    assert.equal(stored['veltrane-language'], 'es');
    assert.notEqual(stored['veltrane.information.seen'], 'true');

    const second = await start();
    const spanishDialog = second.screenshot('language-spanish-dialog');
    assert.ok(differingPixels(spanishDialog, spanishPage) > kDialogChangesAtLeast,
      'the unacknowledged dialog should open again');
    assert.ok(differingPixels(spanishDialog, englishDialog) > kOtherLanguageAtLeast,
      'the dialog should not be the English one');
    await second.press('Tab', 'Return');  // "Entendido"
    await second.changedFrom(spanishDialog, kDialogChangesAtLeast);
    const after = second.screenshot('language-spanish-page-after-restart');
    assert.ok(differingPixels(after, spanishPage) < kSamePageAtMost,
      'the page should come back in Spanish');
    assert.ok(differingPixels(after, englishPage) > kOtherLanguageAtLeast);
    assert.equal(await second.close(), 0);
    assert.equal(storedValues(profile)['veltrane.information.seen'], 'true');
  });
});
