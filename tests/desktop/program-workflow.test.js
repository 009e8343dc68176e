'use strict';
// The whole job in the real program, by keyboard and the real dialogs: save the extraction
// request, take a valid answer from the X clipboard, watch the staged texts and the ready text,
// save the resume document, then take an invalid answer and see it refused.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  repositoryRoot, withProfile, putOnClipboard, differingPixels, screenshotPath, sleep,
} = require('../support/program.js');

const fromRepository = (relative) => fs.readFileSync(path.join(repositoryRoot, relative));
const kValidAnswer = fromRepository('tests/fixtures/page/answer.txt').toString('utf8');
const kInvalidAnswer =
  fromRepository('tests/fixtures/program/unclosed-element-answer.txt').toString('utf8');
// A new status text repaints a line of the window: well over this many pixels. Smaller
// changes (a scrolled text area, a repainted focus ring) are not a new state.
const kNewStateAtLeast = 1000;
// The page's title in the 800 x 600 window at the top of the page: a spot that holds no
// control, so that a click there only moves the keyboard's starting point.
const kTitleSpot = [200, 205];

// Takes pictures of the window for `ms`, or until `enough` states have been seen and the last
// has held for `holdMs`, and gives the states it went through: each a picture kept under
// `name`-<n> and the time it was first seen, relative to the start of the watch.
async function watchStates(program, name, ms, { enough = Infinity, holdMs = 0 } = {}) {
  const start = Date.now();
  const states = [];
  let last = null;
  let frame = 0;
  while (Date.now() - start < ms) {
    if (states.length >= enough && Date.now() - start - states[states.length - 1].at > holdMs) {
      break;
    }
    const file = program.screenshot(`${name}-frame`);
    const seen = Date.now() - start;
    if (last === null || differingPixels(last, file) >= kNewStateAtLeast) {
      const kept = screenshotPath(`${name}-${states.length}`);
      fs.copyFileSync(file, kept);
      states.push({ file: kept, at: seen });
      last = kept;
    }
    frame += 1;
    await sleep(100);
  }
  fs.rmSync(screenshotPath(`${name}-frame`), { force: true });
  assert.ok(frame > 10, 'too few pictures to follow the status line');
  return states;
}

test('extraction request, clipboard answer, staged texts, resume document, invalid answer',
  async () => {
    await withProfile(async (profile, start) => {
      const program = await start();
      const dialogOpen = program.screenshot('workflow-start');
      await program.press('Return');  // "Understood"
      await program.changedFrom(dialogOpen, 100000);

      // From the page's title, Tab goes to the start card's link, then to the request button.
      await program.click(...kTitleSpot);
      await program.press('Tab', 'Tab');
      await program.settled();
      program.screenshot('workflow-extraction-button');
      await program.press('Return');
      const extraction = path.join(profile.output, 'my extraction.xml');
      await program.saveThroughDialog(extraction, 'workflow-extraction-dialog');
      await sleep(500);
      assert.deepEqual(fs.readFileSync(extraction),
        fromRepository('src/contracts/extraction-v4.2.xml'));

      // Next in order: the closed compatibility option; opening it reveals the text area and
      // the clipboard button.
      const clipboard = await putOnClipboard(kValidAnswer);
      try {
        await program.press('Tab', 'Return');
        await program.settled();
        await program.press('Tab', 'Tab');
        const before = await program.settled();
        program.screenshot('workflow-clipboard-button');
        await program.press('Return');
        const states = await watchStates(program, 'workflow-valid', 9000,
          { enough: 5, holdMs: 1500 });
        // The picture before the click, the three staged texts, the ready text.
        assert.equal(states.length, 5,
          `expected three staged texts and the ready text, saw ${states.length - 1} states`);
        assert.ok(differingPixels(before, states[0].file) < kNewStateAtLeast);
        // Each text holds 1500 ms; a picture is seen up to a few hundred ms late under load.
        const shown = states.slice(1).map((state) => state.at);
        for (let i = 1; i < shown.length; i += 1) {
          assert.ok(shown[i] - shown[i - 1] >= 700,
            `state ${i + 1} came ${shown[i] - shown[i - 1]} ms after the one before`);
        }
        assert.ok(shown[3] - shown[0] >= 3800, 'the result came too early');
      } finally {
        clipboard.stop();
      }

      // The result button, enabled now, follows the clipboard button.
      await program.press('Tab', 'Return');
      const resume = path.join(profile.output, 'resume.xml');
      await program.saveThroughDialog(resume, 'workflow-resume-dialog');
      await sleep(500);
      assert.deepEqual(fs.readFileSync(resume), fromRepository('tests/fixtures/page/expected-resume.xml'));

      const invalid = await putOnClipboard(kInvalidAnswer);
      try {
        await program.press('shift+Tab');
        const ready = await program.settled();
        await program.press('Return');
        // Longer than the second and third staged texts would take to come.
        const states = await watchStates(program, 'workflow-invalid', 4000);
        // One change, to the invalid status, and no staged text after it.
        assert.equal(states.length, 2, `saw ${states.length - 1} changes after the invalid answer`);
        assert.ok(differingPixels(ready, states[1].file) >= kNewStateAtLeast);
      } finally {
        invalid.stop();
      }
      // With the result gone the result button is disabled: Tab passes it by, so Return lands
      // on a later control and no save dialog opens.
      await program.press('Tab', 'Return');
      assert.ok(await program.noSaveDialogWithin(2000), 'the refused answer left a result to save');
      program.screenshot('workflow-after-invalid');
      assert.equal(await program.close(), 0);
    });
  });
