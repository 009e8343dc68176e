'use strict';
// The information dialog of the real program at its first starts: it opens by itself,
// "Understood" closes it for good, and Escape closes it only for this start.
const test = require('node:test');
const assert = require('node:assert/strict');
const { withProfile, storedValues, differingPixels } = require('../support/program.js');

const kSeenKey = 'veltrane.information.seen';
// A modal dialog over the page changes most of the window's 480000 pixels; the same page
// painted at another start differs only in the still picture's phase and a fading scroll bar.
const kDialogChangesAtLeast = 100000;
const kSamePageAtMost = 6000;

test('first start: the dialog opens, "Understood" closes it for every later start', async () => {
  await withProfile(async (profile, start) => {
    const first = await start();
    const opened = first.screenshot('information-first-start');
    assert.equal(storedValues(profile)[kSeenKey], undefined);

    // The dialog takes the focus when it opens: its one button, "Understood".
    await first.press('Return');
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
