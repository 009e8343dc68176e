'use strict';
// The information dialog of the real program at its first starts: it opens by itself,
// "Understood" closes it for good, and Escape closes it only for this start.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { withProfile, storedValues, differingPixels } = require('../support/program.js');

const kSeenKey = 'veltrane.information.seen';
// A modal dialog over the page changes most of the window's 480000 pixels; the same page
// painted at another start differs only in the still picture's phase and a fading scroll bar.
const kDialogChangesAtLeast = 100000;
const kSamePageAtMost = 6000;
// The dialog's heading shows its information icon on a 62-pixel tile of the soft primary colour,
// at the dialog's top left; nothing else in the dialog's upper band has that colour.
const kHeadingTileColour = '#e5e9ff';
const kHeadingTileAtLeast = 2000;

// How many pixels of the band at the top of the 800 × 600 window's dialog (which lies 16 px in
// from the window's edges) have the colour of the heading's tile.
function headingTilePixels(file) {
  const count = execFileSync('convert', [file, '-crop', '760x130+20+16', '+repage', '-alpha', 'off',
    '-fuzz', '2%', '-fill', 'black', '+opaque', kHeadingTileColour, '-fill', 'white', '-opaque',
    kHeadingTileColour, '-format', '%[fx:round(mean*w*h)]', 'info:'], { encoding: 'utf8' });
  return Number(count);
}

test('first start: the dialog opens, "Understood" closes it for every later start', async () => {
  await withProfile(async (profile, start) => {
    const first = await start();
    const opened = first.screenshot('information-first-start');
    assert.equal(storedValues(profile)[kSeenKey], undefined);
    // The dialog is taller than the window; it reads from its top, its heading in sight.
    assert.ok(headingTilePixels(opened) > kHeadingTileAtLeast,
      `the first screen should show the dialog's heading (${headingTilePixels(opened)} pixels)`);

    // The dialog takes the focus itself when it opens; Tab goes on to its one button, "Understood".
    await first.press('Tab', 'Return');
    await first.changedFrom(opened, kDialogChangesAtLeast);
    const acknowledged = first.screenshot('information-acknowledged');
    assert.equal(await first.close(), 0);
    assert.equal(storedValues(profile)[kSeenKey], 'true');

    const second = await start();
    const again = second.screenshot('information-second-start');
    assert.ok(differingPixels(again, acknowledged) < kSamePageAtMost,
      'the second start should show the page without the dialog');
    assert.ok(differingPixels(again, opened) > kDialogChangesAtLeast);
    assert.equal(await second.close(), 0);
  });
});

test('Escape closes the first-start dialog without remembering it', async () => {
  await withProfile(async (profile, start) => {
    const first = await start();
    const opened = first.screenshot('information-before-escape');
    await first.press('Escape');
    await first.changedFrom(opened, kDialogChangesAtLeast);
    const closed = first.screenshot('information-after-escape');
    assert.equal(await first.close(), 0);
    assert.notEqual(storedValues(profile)[kSeenKey], 'true');

    const second = await start();
    const reopened = second.screenshot('information-after-escape-restart');
    assert.ok(differingPixels(reopened, closed) > kDialogChangesAtLeast,
      'the dialog should open again');
    assert.equal(await second.close(), 0);
  });
});
