'use strict';
// The real program under the test's display: its window, its drawing in the default environment,
// a save through the real dialog, its close, a second start, and the fatal ends without a display
// or without the web view runtime.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  repositoryRoot, withProfile, kMainWindowTitle, visibleWindows, xdotool, waitFor, tabsBetween,
} = require('../support/program.js');

// A spot on the page's title in the 800 x 600 window: it holds no control.
const kTitleSpot = [150, 230];
// Closing the information dialog repaints much of the window.
const kDialogChangesAtLeast = 100000;

test('opens its window with the page, then closing it ends the program with 0', async () => {
  await withProfile(async (profile, start) => {
    // ready() waits for a painted page: a settled picture with more than a blank window's colours.
    const program = await start();
    const geometry = xdotool('getwindowgeometry', '--shell', program.window);
    assert.match(geometry, /WIDTH=800\n/);
    assert.match(geometry, /HEIGHT=600\n/);
    const icon = execFileSync('xprop', ['-id', program.window, '_NET_WM_ICON'], { encoding: 'utf8' });
    assert.match(icon, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\)/);
    program.screenshot('desktop-window');
    assert.equal(await program.close(), 0, program.log);
    assert.doesNotMatch(program.stderr, /failed at/);
  });
});

// The processes below `pid`, the web processes inside their sandbox launcher among them.
function descendants(pid) {
  const children = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((name) => {
    try {
      return fs.readFileSync(`/proc/${name}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]
        === String(pid);
    } catch (error) {
      return false;  // ended meanwhile
    }
  });
  return children.flatMap((child) => [child, ...descendants(child)]);
}

function environmentOf(pid) {
  const entries = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return Object.fromEntries(entries.map((entry) => [entry.slice(0, entry.indexOf('=')),
    entry.slice(entry.indexOf('=') + 1)]));
}

// A DRM render node this process may open, as the program looks for one.
const hasRenderNode = () => {
  try {
    return fs.readdirSync('/dev/dri').filter((name) => name.startsWith('renderD')).some((name) => {
      try {
        fs.accessSync(path.join('/dev/dri', name), fs.constants.R_OK | fs.constants.W_OK);
        return true;
      } catch (error) {
        return false;
      }
    });
  } catch (error) {
    return false;
  }
};

// The program's web processes: the pids below it whose name is WebKit's web process.
function webProcesses(program) {
  return descendants(program.child.pid).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch (error) {
      return false;
    }
  });
}

// The GL drivers' own files that a process maps once it has started GL: Mesa's drivers and
// the compiler of its software rasteriser.
const kGlDriverFile = /\/(?:[^/\s]+_dri\.so|libgallium[^/\s]*|libLLVM[^/\s]*)$/m;

test('in the default environment it paints the page, and without a GPU its web process paints without GPU buffers and its window starts no GL', async () => {
  await withProfile(async (profile, start) => {
    const program = await start();
    const web = webProcesses(program);
    assert.ok(web.length > 0, 'no web process below the program');
    const environment = environmentOf(web[web.length - 1]);
    const gpu = hasRenderNode();
    assert.equal(environment.WEBKIT_DISABLE_DMABUF_RENDERER, gpu ? undefined : '1');
    if (!gpu) {
      // Painted and settled: the window's process drew the page without ever loading GL.
      const maps = fs.readFileSync(`/proc/${program.child.pid}/maps`, 'utf8');
      assert.doesNotMatch(maps, kGlDriverFile, 'the window\'s process maps a GL driver');
    }
    program.screenshot('desktop-default-environment');
    assert.equal(await program.close(), 0, program.log);
  });
});

test('the page runs in the sandbox: its process is started by bubblewrap and cannot see the home folder', async () => {
  await withProfile(async (profile, start) => {
    const secret = path.join(profile.home, 'private letter.txt');
    fs.writeFileSync(secret, 'only for the user\n');
    const program = await start();
    const web = webProcesses(program);
    assert.ok(web.length > 0, 'no web process below the program');
    for (const pid of web) {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)[1]);
      assert.equal(fs.readFileSync(`/proc/${parent}/comm`, 'utf8').trim(), 'bwrap', `parent of ${pid}`);
      // The process's own view of the file system, as seen from outside it.
      const root = `/proc/${pid}/root`;
      assert.ok(fs.existsSync(path.join(root, 'usr', 'lib')), 'the sandbox has the system libraries');
      assert.equal(fs.existsSync(path.join(root, secret)), false, 'the home folder is hidden');
    }
    assert.ok(fs.existsSync(secret));
    assert.equal(await program.close(), 0, program.log);
  });
});

test('saves the extraction request through the real save dialog', async () => {
  await withProfile(async (profile, start) => {
    const program = await start();
    const target = path.join(profile.output, 'saved request.xml');
    const withDialog = program.screenshot('desktop-before-save');
    await program.press('Escape');  // closes the information dialog
    await program.changedFrom(withDialog, kDialogChangesAtLeast);
    // A click on the page title (the keyboard's starting point), then the keyboard to the
    // download button.
    await program.click(...kTitleSpot);
    await program.press(...Array(tabsBetween('page-title', 'download-contract')).fill('Tab'), 'Return');
    await program.saveThroughDialog(target);

    const shipped = fs.readFileSync(path.join(repositoryRoot, 'src', 'contracts', 'extraction-v4.2.xml'));
    await waitFor('the saved file', () => fs.existsSync(target) &&
      fs.statSync(target).size >= shipped.length, 10000, 100);
    assert.ok(fs.readFileSync(target).equals(shipped),
      'the saved file should hold the shipped extraction request byte for byte');
    assert.equal(await program.close(), 0, program.log);
  });
});

test('a second start is its own process and window, and arguments change nothing', async () => {
  await withProfile(async (profile, start) => {
    const first = await start();
    const second = await start({ args: ['--help', '--gapplication-service', 'file.xml'] });
    assert.notEqual(first.window, second.window);
    assert.equal(await second.close(), 0, second.log);
    assert.equal(first.exited, false, 'closing the second window ended the first program');
    assert.equal(await first.close(), 0, first.log);
  });
});

test('without a display it ends with 101 and the fatal-error report', async () => {
  await withProfile(async (profile, start) => {
    const program = await start({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined }, ready: false });
    const end = await program.ended();
    assert.equal(end.code, 101);
    assert.match(program.stderr, /^thread '[^']+' failed at [^\n]+:\d+:\d+:\nerror while running application: cannot open a display\n$/m);
  });
});

test('without the web view runtime it shows the error dialog and no window, then ends with 101', async () => {
  await withProfile(async (profile, start) => {
    const empty = path.join(profile.root, 'no-runtime');
    fs.mkdirSync(empty);
    const program = await start({ env: { VELTRANE_WEBKIT_HELPER_DIR: empty }, ready: false });
    const dialog = await program.waitForWindow('Error');
    assert.deepEqual(visibleWindows(kMainWindowTitle), []);
    program.screenshot('desktop-missing-runtime', dialog);
    assert.equal(program.exited, false, 'the program ended before the dialog was dismissed');
    await program.pressIn(dialog, 'Escape');
    const end = await program.ended();
    assert.equal(end.code, 101);
    assert.match(program.stderr, /failed at [^\n]+\nFailed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n/);
    assert.deepEqual(visibleWindows(kMainWindowTitle), []);
  });
});
