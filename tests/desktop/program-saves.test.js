'use strict';
// A save under way outlives the end of the program: with the syncing of the new file slowed as on
// a slow USB stick, the close button, SIGTERM and SIGINT each let the started save finish, the
// program ends with 0, the file holds the whole text and no temporary copy is left beside it.
// A SIGKILL during that sync leaves the old file whole (or no file) and nothing beside it. Each
// end request while the save dialog is open cancels the dialog and ends the program. A save of
// the extraction request into a read-only folder is told on the status line.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  repositoryRoot, executablePath, withProfile, kMainWindowTitle, kSaveDialogTitle, visibleWindows,
  xdotool, waitFor, differingPixels,
} = require('../support/program.js');

// The shim that slows the syncing of the writer's new files, built beside the tests' executable.
const kSlowSync = process.env.VELTRANE_SLOW_FSYNC ||
  path.join(path.dirname(executablePath()), 'tests', 'support', 'libveltrane_slow_fsync.so');
// How long each sync of the new file takes: far longer than the program takes to end unhindered.
const kSyncMs = 3000;
const kShipped = fs.readFileSync(path.join(repositoryRoot, 'src', 'contracts', 'extraction-v4.2.xml'));
// The earlier file that the save replaces; a replace goes through a new file beside it.
const kEarlier = '<earlier/>\n';
// The page's title in the 800 x 600 window: a spot without a control; Tab goes on from there.
const kTitleSpot = [150, 230];
const closeWindowScript = path.join(repositoryRoot, 'tests', 'support', 'close-window.py');

// The file the shim makes when the slowed sync of a save's new file starts; outside the folder
// that is saved into.
const syncMark = (profile) => path.join(profile.root, 'sync-started');

// The program with the slowed sync, its first-start dialog closed and the keyboard's starting
// point on the page's title.
async function startSlowed(start, profile) {
  assert.ok(fs.existsSync(kSlowSync), `no ${kSlowSync} (build the host with its tests)`);
  const program = await start({ env: { LD_PRELOAD: kSlowSync, VELTRANE_SLOW_FSYNC_MS: String(kSyncMs),
    VELTRANE_SLOW_FSYNC_MARK: syncMark(profile) } });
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

// Saves the extraction request as `target`: the name typed into the save dialog, then, for an
// existing file, the dialog's question whether to replace it answered with its default, Replace.
async function saveThroughDialog(program, target) {
  const existed = fs.existsSync(target);
  const dialog = await openSaveDialog(program);
  await program.pressIn(dialog, 'ctrl+a');
  execFileSync('xdotool', ['type', '--delay', '20', target]);
  execFileSync('xdotool', ['key', 'Return']);
  if (!existed) return;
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
      const program = await startSlowed(start, profile);
      await saveThroughDialog(program, target);
      // The whole text is in the new file, whose sync is under way, when the end comes.
      await waitFor('the save under way', () => fs.existsSync(syncMark(profile)), 10000, 20);
      assert.equal(fs.readFileSync(target, 'utf8'), kEarlier, 'the file was replaced before the sync');
      end(program);
      // The window goes at once; the process stays for the save.
      await waitFor('the window to go', () => visibleWindows(kMainWindowTitle).length === 0, 5000, 50);
      assert.equal(program.exited, false, 'the program ended before the save was finished');
      const ended = await program.ended(kSyncMs * 4);
      assert.deepEqual(ended, { code: 0, signal: null }, program.log);
      assert.ok(fs.readFileSync(target).equals(kShipped), 'the file should hold the whole request');
      assert.deepEqual(fs.readdirSync(profile.output), ['saved request.xml']);
    });
  });
}

for (const existing of [true, false]) {
  test(`SIGKILL during the save of ${existing ? 'an existing' : 'a new'} file leaves ${
    existing ? 'the old content whole' : 'no file'} and nothing beside it`, async () => {
    await withProfile(async (profile, start) => {
      const target = path.join(profile.output, 'saved request.xml');
      if (existing) fs.writeFileSync(target, kEarlier);
      const program = await startSlowed(start, profile);
      await saveThroughDialog(program, target);
      await waitFor('the save under way', () => fs.existsSync(syncMark(profile)), 10000, 20);
      process.kill(program.child.pid, 'SIGKILL');
      assert.deepEqual(await program.ended(10000), { code: null, signal: 'SIGKILL' });
      assert.deepEqual(fs.readdirSync(profile.output), existing ? ['saved request.xml'] : []);
      if (existing) assert.equal(fs.readFileSync(target, 'utf8'), kEarlier);
    });
  });
}

for (const { how, end } of kEnds) {
  test(`${how} with the save dialog open cancels the dialog, writes nothing and ends with 0`, async () => {
    await withProfile(async (profile, start) => {
      const program = await startSlowed(start, profile);
      await openSaveDialog(program);
      end(program);
      const ended = await program.ended(10000);
      assert.deepEqual(ended, { code: 0, signal: null }, program.log);
      assert.deepEqual(visibleWindows(kSaveDialogTitle), []);
      assert.deepEqual(fs.readdirSync(profile.output), []);
    });
  });
}

// A new status line repaints far more of the window than this; a repainted focus ring less.
const kNewStatusAtLeast = 1000;

test('a save of the extraction request into a read-only folder is told; a cancelled one is not', async () => {
  await withProfile(async (profile, start) => {
    // Read-only for root too: root passes over the permission bits, not the immutable flag.
    const folder = path.join(profile.output, 'read-only');
    fs.mkdirSync(folder, { mode: 0o555 });
    const root = process.getuid() === 0;
    if (root) execFileSync('chattr', ['+i', folder]);
    try {
      assert.throws(() => fs.writeFileSync(path.join(folder, 'probe'), ''), 'the folder takes files');
      const program = await startSlowed(start, profile);
      // The status line sits below the clipboard button of the compatibility option, which is
      // opened first; each picture is taken with the keyboard on that button, the status line
      // in sight, four Tabs after the request button.
      const toStatus = async (name) => {
        await program.press('Tab', 'Tab', 'Tab', 'Tab');
        await program.settled();
        return program.screenshot(name);
      };
      const toRequestButton = () => program.press('shift+Tab', 'shift+Tab', 'shift+Tab', 'shift+Tab');
      await program.press('Tab', 'Tab', 'Tab', 'Tab', 'Return', 'shift+Tab', 'shift+Tab');
      const before = await toStatus('extraction-save-before');
      // Cancelled: the page stays as it was.
      await toRequestButton();
      await program.press('Return');
      const dialog = await waitFor('the save dialog', () => visibleWindows(kSaveDialogTitle)[0], 20000);
      await program.pressIn(dialog, 'Escape');
      await waitFor('the save dialog to close', () => visibleWindows(kSaveDialogTitle).length === 0, 10000);
      const cancelled = await toStatus('extraction-save-cancelled');
      assert.ok(differingPixels(before, cancelled) < kNewStatusAtLeast, 'a cancelled save changed the page');
      // Into the read-only folder: nothing is written, and the status line says so.
      await toRequestButton();
      await program.press('Return');
      const second = await waitFor('the save dialog', () => visibleWindows(kSaveDialogTitle)[0], 20000);
      await program.pressIn(second, 'ctrl+a');
      execFileSync('xdotool', ['type', '--delay', '20', path.join(folder, 'veltrane-extraction.xml')]);
      execFileSync('xdotool', ['key', 'Return']);
      await waitFor('the save dialog to close', () => visibleWindows(kSaveDialogTitle).length === 0, 10000);
      await program.press('Tab', 'Tab', 'Tab', 'Tab');
      await program.changedFrom(cancelled, kNewStatusAtLeast, 10000);
      program.screenshot('extraction-save-failed');
      assert.deepEqual(fs.readdirSync(folder), []);
    } finally {
      if (root) execFileSync('chattr', ['-i', folder]);
    }
  });
});
