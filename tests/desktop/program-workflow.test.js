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

// A picture that holds for less than this is a repaint on the way to the next state (the
// status line may take its colour a frame after its text), not a state of its own.
const kLastsAtLeast = 400;

// Takes pictures of the window for `ms`, or until `enough` states have been seen and the last
// has held for `holdMs`, and gives the states the window went through after the picture
// `before`: each kept under `name`-<n> with the time it was first seen, from the watch's start.
async function watchStates(program, name, before, ms, { enough = Infinity, holdMs = 0 } = {}) {
  const start = Date.now();
  const seen = [];
  let last = before;
  let frame = 0;
  const lasting = () => seen.filter((state, i) =>
    i === seen.length - 1 || seen[i + 1].at - state.at >= kLastsAtLeast);
  while (Date.now() - start < ms) {
    if (seen.length > 0 && lasting().length >= enough
        && Date.now() - start - seen[seen.length - 1].at > holdMs) {
      break;
    }
    const file = program.screenshot(`${name}-frame`);
    if (differingPixels(last, file) >= kNewStateAtLeast) {
      const kept = screenshotPath(`${name}-${seen.length}`);
      fs.copyFileSync(file, kept);
      seen.push({ file: kept, at: Date.now() - start });
      last = kept;
    }
    frame += 1;
    await sleep(100);
  }
  fs.rmSync(screenshotPath(`${name}-frame`), { force: true });
  // A picture at least every 750 ms, half a staged text's 1500 ms, so that each staged text is
  // seen; taking and comparing one takes some 300 ms here (up to 600 ms on a loaded machine), so
  // a fixed count fails a short watch by chance.
  const elapsed = Date.now() - start;
  assert.ok(frame >= elapsed / 750, `too few pictures to follow the status line: ${frame} in ${elapsed} ms`);
  return lasting();
}

test('extraction request, clipboard answer, staged texts, resume document, invalid answer',
  async () => {
    await withProfile(async (profile, start) => {
      const program = await start();
      const dialogOpen = program.screenshot('workflow-start');
      await program.press('Tab', 'Return');  // "Understood"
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

      // Next in order: the load control, then the closed compatibility option; opening it
      // reveals the text area and the clipboard button.
      const clipboard = await putOnClipboard(kValidAnswer);
      try {
        await program.press('Tab', 'Tab', 'Return');
        await program.settled();
        await program.press('Tab', 'Tab');
        await program.settled();
        const before = program.screenshot('workflow-clipboard-button');
        await program.press('Return');
        const states = await watchStates(program, 'workflow-valid', before, 9000,
          { enough: 4, holdMs: 1500 });
        // The three staged texts, then the ready text.
        const shown = states.map((state) => state.at);
        assert.equal(states.length, 4, 'expected three staged texts and the ready text, saw '
          + `states at ${JSON.stringify(shown)} ms`);
        // Each text holds 1500 ms; a picture is seen up to a few hundred ms late under load.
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
        await program.settled();
        const ready = program.screenshot('workflow-before-invalid');
        await program.press('Return');
        // Longer than the second and third staged texts would take to come.
        const states = await watchStates(program, 'workflow-invalid', ready, 5500);
        // The invalid status, and no staged text after it. The first staged text may be seen
        // before it: the answer is checked once the page has painted that text, so on a loaded
        // machine it lasts a few hundred ms, never the 1500 ms until the second staged text.
        const at = states.map((state) => state.at);
        assert.ok(states.length === 1 || (states.length === 2 && at[1] - at[0] < 1500),
          `expected the invalid status, at most after the first staged text, saw states at ${JSON.stringify(at)} ms`);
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
