'use strict';
// A save under way outlives the end of the program: with the syncing of the new file slowed as on
// a slow USB stick, the close button, SIGTERM and SIGINT each let the started save finish, the
// program ends with 0, the file holds the whole text and no temporary copy is left beside it.
// And an end request while the save dialog is open cancels the dialog and ends the program.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  repositoryRoot, executablePath, withProfile, kMainWindowTitle, kSaveDialogTitle, visibleWindows,
  xdotool, waitFor,
} = require('../support/program.js');

// The shim that slows the syncing of GIO's temporary files, built beside the tests' executable.
const kSlowSync = process.env.VELTRANE_SLOW_FSYNC ||
  path.join(path.dirname(executablePath()), 'tests', 'support', 'libveltrane_slow_fsync.so');
// How long each sync of the new file takes: far longer than the program takes to end unhindered.
const kSyncMs = 3000;
const kShipped = fs.readFileSync(path.join(repositoryRoot, 'src', 'contracts', 'extraction-v4.2.xml'));
// The earlier file that the save replaces; a replace goes through a temporary file beside it.
const kEarlier = '<earlier/>\n';
// The page's title in the 800 x 600 window: a spot without a control; Tab goes on from there.
const kTitleSpot = [150, 230];
const closeWindowScript = path.join(repositoryRoot, 'tests', 'support', 'close-window.py');

// GIO's temporary files in `folder`: a new text not yet in the file's place.
const temporaryFiles = (folder) => fs.readdirSync(folder).filter((name) => name.startsWith('.goutputstream-'));

// The program with the slowed sync, its first-start dialog closed and the keyboard's starting
// point on the page's title.
async function startSlowed(start) {
  assert.ok(fs.existsSync(kSlowSync), `no ${kSlowSync} (build the host with its tests)`);
  const program = await start({ env: { LD_PRELOAD: kSlowSync, VELTRANE_SLOW_FSYNC_MS: String(kSyncMs) } });
  const withDialog = program.screenshot('saves-start');
  await program.press('Escape');  // closes the information dialog
  await program.changedFrom(withDialog, 100000);
  await program.click(...kTitleSpot);
  return program;
}

// The program's visible windows other than the main window and the save dialog.
function otherWindows(program, known) {
  const found = xdotool('search', '--all', '--onlyvisible', '--pid', String(program.child.pid), '--name', '.*');
  return (found ? found.split('\n') : []).filter((window) => !known.includes(window));
}

// From the title, the first Tab reaches the start card's link, the second the request button.
async function openSaveDialog(program) {
  await program.press('Tab', 'Tab', 'Return');
  return waitFor('the save dialog', () => visibleWindows(kSaveDialogTitle)[0], 20000);
}

// Saves the extraction request over the existing file `target`: the name typed into the save
// dialog, then the dialog's question whether to replace the file answered with its default,
// Replace.
async function replaceThroughDialog(program, target) {
  const dialog = await openSaveDialog(program);
  await program.pressIn(dialog, 'ctrl+a');
  execFileSync('xdotool', ['type', '--delay', '20', target]);
  execFileSync('xdotool', ['key', 'Return']);
  const question = await waitFor('the question whether to replace the file',
    () => otherWindows(program, [program.window, dialog])[0], 20000);
  await program.pressIn(question, 'Return');
}

const kEnds = [
  { how: 'the close button', end: (program) => execFileSync('python3', [closeWindowScript, program.window]) },
  { how: 'SIGTERM', end: (program) => process.kill(program.child.pid, 'SIGTERM') },
  { how: 'SIGINT', end: (program) => process.kill(program.child.pid, 'SIGINT') },
];

for (const { how, end } of kEnds) {
  test(`${how} during a slow save: the save finishes, no temporary file is left, exit code 0`, async () => {
    await withProfile(async (profile, start) => {
      const target = path.join(profile.output, 'saved request.xml');
      fs.writeFileSync(target, kEarlier);
      const program = await startSlowed(start);
      await replaceThroughDialog(program, target);
      // The whole text is in the temporary file, whose sync is under way, when the end comes.
      await waitFor('the save under way', () => temporaryFiles(profile.output).length === 1, 10000, 20);
      assert.equal(fs.readFileSync(target, 'utf8'), kEarlier, 'the file was replaced before the sync');
      end(program);
      // The window goes at once; the process stays for the save.
      await waitFor('the window to go', () => visibleWindows(kMainWindowTitle).length === 0, 5000, 50);
      assert.equal(program.exited, false, 'the program ended before the save was finished');
      const ended = await program.ended(kSyncMs * 4);
      assert.deepEqual(ended, { code: 0, signal: null }, program.log);
      assert.ok(fs.readFileSync(target).equals(kShipped), 'the file should hold the whole request');
      assert.deepEqual(temporaryFiles(profile.output), []);
      assert.deepEqual(fs.readdirSync(profile.output), ['saved request.xml']);
    });
  });
}

test('SIGTERM with the save dialog open cancels the dialog, writes nothing and ends with 0', async () => {
  await withProfile(async (profile, start) => {
    const program = await startSlowed(start);
    await openSaveDialog(program);
    process.kill(program.child.pid, 'SIGTERM');
    const ended = await program.ended(10000);
    assert.deepEqual(ended, { code: 0, signal: null }, program.log);
    assert.deepEqual(fs.readdirSync(profile.output), []);
  });
});
