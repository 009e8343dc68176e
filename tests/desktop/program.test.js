'use strict';
// The real program under the test's display: its window, a save through the real dialog, its
// close, a second start, and the fatal ends without a display or without the web view runtime.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const d = require('./support/desktop');

// Tab presses from the page title (where a click puts the keyboard's starting point) to `id`:
// the focusable elements after the title up to it, outside the page's dialogs.
function tabsFromTitleTo(id) {
  const html = fs.readFileSync(path.join(d.ROOT, 'src', 'index.html'), 'utf8');
  const { document, Node } = new JSDOM(html).window;
  const title = document.getElementById('page-title');
  const target = document.getElementById(id);
  assert.ok(title && target, `index.html lacks #page-title or #${id}`);
  const focusable = [...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
    .filter((element) => !element.closest('dialog') && !element.disabled &&
      element.getAttribute('tabindex') !== '-1' &&
      (title.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING));
  return focusable.indexOf(target) + 1;
}

async function key(...keys) {
  await d.run('xdotool', ['key', '--delay', '60', ...keys]);
}

test('opens its window with the page, then closing it ends the program with 0', async () => {
  const program = d.start();
  try {
    const id = await d.waitForWindow(d.TITLE, { pid: program.child.pid });
    const geometry = await d.run('xdotool', ['getwindowgeometry', '--shell', id]);
    assert.match(geometry, /WIDTH=800\n/);
    assert.match(geometry, /HEIGHT=600\n/);
    const icon = await d.run('xprop', ['-id', id, '_NET_WM_ICON']);
    assert.match(icon, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\)/);

    const shot = await d.waitForPaint('desktop-window.png');
    assert.ok(shot.colours > 64, `the window looks blank (${shot.colours} colours), see ${shot.file}`);

    await d.closeWindow(id);
    const end = await d.waitForExit(program);
    assert.equal(end.code, 0, end.stderr);
    assert.doesNotMatch(end.stderr, /failed at/);
  } finally {
    program.child.kill('SIGKILL');
  }
});

test('saves the extraction request through the real save dialog', async () => {
  const program = d.start();
  const target = path.join(d.tempFolder('veltrane-save-'), 'saved request.xml');
  try {
    const id = await d.waitForWindow(d.TITLE, { pid: program.child.pid });
    await d.run('xdotool', ['windowfocus', '--sync', id]);
    await d.waitForPaint('desktop-before-save.png');  // with the information dialog open
    await key('Escape');  // closes it
    await d.waitForPaint('desktop-before-save.png');
    // A click on the page title, then the keyboard to the download button.
    await d.run('xdotool', ['mousemove', '--window', id, '150', '230', 'click', '1']);
    await d.sleep(300);
    await key(...Array(tabsFromTitleTo('download-contract')).fill('Tab'), 'Return');

    const dialog = await d.waitForWindow('Save File', { pid: program.child.pid, timeout: 15000 });
    await d.run('xdotool', ['windowfocus', '--sync', dialog]);
    await d.sleep(600);  // the dialog fills its name box once it shows
    await key('ctrl+a');
    await d.run('xdotool', ['type', '--delay', '20', target]);
    await d.sleep(300);
    await key('Return');

    for (let i = 0; i < 100 && !fs.existsSync(target); i += 1) await d.sleep(100);
    assert.ok(fs.existsSync(target), 'nothing was saved');
    const shipped = fs.readFileSync(path.join(d.ROOT, 'src', 'contracts', 'extraction-v4.2.xml'));
    for (let i = 0; i < 50 && fs.statSync(target).size < shipped.length; i += 1) await d.sleep(100);
    assert.ok(fs.readFileSync(target).equals(shipped),
      'the saved file should hold the shipped extraction request byte for byte');

    await d.closeWindow(id);
    const end = await d.waitForExit(program);
    assert.equal(end.code, 0, end.stderr);
  } finally {
    program.child.kill('SIGKILL');
  }
});

test('a second start is its own process and window, and arguments change nothing', async () => {
  const first = d.start();
  const second = d.start({ args: ['--help', '--gapplication-service', 'file.xml'] });
  try {
    const a = await d.waitForWindow(d.TITLE, { pid: first.child.pid });
    const b = await d.waitForWindow(d.TITLE, { pid: second.child.pid });
    assert.notEqual(a, b);
    await d.closeWindow(b);
    assert.equal((await d.waitForExit(second)).code, 0);
    assert.equal(first.child.exitCode, null, 'closing the second window ended the first program');
    await d.closeWindow(a);
    assert.equal((await d.waitForExit(first)).code, 0);
  } finally {
    first.child.kill('SIGKILL');
    second.child.kill('SIGKILL');
  }
});

test('without a display it ends with 101 and the fatal-error report', async () => {
  const program = d.start({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
  const end = await d.waitForExit(program);
  assert.equal(end.code, 101);
  assert.match(end.stderr, /^thread '[^']+' failed at [^\n]+:\d+:\d+:\nerror while running application: cannot open a display\n$/m);
});

test('without the web view runtime it shows the error dialog and no window, then ends with 101', async () => {
  const empty = d.tempFolder('veltrane-no-runtime-');
  const program = d.start({ env: { VELTRANE_WEBKIT_HELPER_DIR: empty } });
  try {
    const dialog = await d.waitForWindow('Error', { pid: program.child.pid });
    assert.deepEqual(await d.windowsTitled(d.TITLE), []);
    await d.screenshot('desktop-missing-runtime.png');
    assert.equal(program.child.exitCode, null, 'the program ended before the dialog was dismissed');
    await d.run('xdotool', ['windowfocus', '--sync', dialog]);
    await d.sleep(200);
    await key('Escape');
    const end = await d.waitForExit(program);
    assert.equal(end.code, 101);
    assert.match(end.stderr, /failed at [^\n]+\nFailed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n/);
    assert.deepEqual(await d.windowsTitled(d.TITLE), []);
  } finally {
    program.child.kill('SIGKILL');
  }
});
