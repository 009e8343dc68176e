'use strict';
// The desktop finds the program's desktop entry, and with it its name and icon, by what each of
// its windows says it is: its app_id on a Wayland compositor, its WM_CLASS on X11. Both must be
// the configured entry's own name (its StartupWMClass on X11), for the main window and for the
// save dialog alike, with a session bus and without one. On Wayland the program runs on Debian's
// reference compositor, started here on its X11 backend inside an X server of the test's own, so
// that keys typed into the compositor's window reach the program as a user's would; the
// compositor's own record of its windows tells what the program called them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  executablePath, withProfile, createProfile, startProgram, loggedFaults,
  kMainWindowTitle, kSaveDialogTitle, visibleWindows, differingPixels, screenshotPath, sleep,
  waitFor, tabsBetween,
} = require('../support/program.js');

const kEntrySuffix = '.desktop';

// The desktop entry that the build configured beside the executable, as {name, fields}: its
// name is its file name less ".desktop", the name a desktop looks it up by.
function configuredEntry() {
  const folder = path.join(path.dirname(executablePath()), 'packaging');
  const files = fs.existsSync(folder) ?
    fs.readdirSync(folder).filter((name) => name.endsWith(kEntrySuffix)) : [];
  assert.equal(files.length, 1, `one desktop entry in ${folder}, found: ${files.join(', ')}`);
  const text = fs.readFileSync(path.join(folder, files[0]), 'utf8');
  const fields = Object.fromEntries(text.split('\n').filter((line) => /^[A-Za-z]+=/.test(line))
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  return { name: files[0].slice(0, -kEntrySuffix.length), fields };
}

// Tab presses from the control that keeps the focus once the first-start dialog has closed (the
// button that opens it again) to the download button.
const kTabsToDownload = tabsBetween('information-button', 'download-contract');

// Closing the first-start dialog repaints much of the window.
const kDialogChangesAtLeast = 100000;

const installed = (command) => spawnSync('sh', ['-c', `command -v ${command}`]).status === 0;
const kMissingTools = ['weston', 'weston-debug', 'Xvfb', 'xdotool', 'dbus-daemon']
  .filter((command) => !installed(command));
const kSkipWayland = kMissingTools.length > 0 ?
  `needs ${kMissingTools.join(', ')} (tools/deps --test installs them)` : false;

// Every step of the test below waits at most this long.
const kStepMs = 20000;

// A child process that the test started, ended with SIGTERM at stop().
function started(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  const handle = { child, output: '', ended: false };
  child.stdout?.on('data', (chunk) => { handle.output += chunk; });
  child.stderr?.on('data', (chunk) => { handle.output += chunk; });
  handle.exit = new Promise((resolve) => child.on('close', resolve));
  handle.exit.then(() => { handle.ended = true; });
  handle.stop = async () => {
    if (!handle.ended) child.kill('SIGTERM');
    await Promise.race([handle.exit, sleep(5000)]);
    if (!handle.ended) child.kill('SIGKILL');
  };
  return handle;
}

// An X server of the test's own, on a free display number that it reports itself.
async function startXServer() {
  const server = started('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten',
    'tcp'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let number = '';
  server.child.stdio[3].on('data', (chunk) => { number += chunk; });
  await waitFor('the X server to report its display', () => {
    if (server.ended) throw new Error(`Xvfb ended early:\n${server.output}`);
    return /^\d+\n/.test(number);
  }, kStepMs, 50);
  server.display = `:${number.trim()}`;
  return server;
}

// The compositor on its X11 backend, as one 1024 x 768 output shown in one X window, with the
// debug extension on, through which weston-debug reads the compositor's record of its windows.
// No panel (the window is placed on the whole output), no animations, no on-screen keyboard.
// Its socket lies in the program's runtime folder, as a desktop session has it: the web view's
// sandbox lets its web process reach the compositor only there, by the socket's name.
async function startCompositor(profile, display) {
  const runtime = profile.runtime;
  const config = path.join(profile.root, 'weston.ini');
  fs.writeFileSync(config, ['[core]', 'idle-time=0', '[shell]', 'panel-position=none',
    'animation=none', 'close-animation=none', 'startup-animation=none', 'focus-animation=none',
    '[input-method]', 'path=', ''].join('\n'));
  const socket = 'wayland-veltrane';
  const env = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: runtime };
  delete env.WAYLAND_DISPLAY;
  const compositor = started('weston', ['--backend=x11-backend.so', `--socket=${socket}`,
    '--width=1024', '--height=768', `--config=${config}`, '--debug'], { env });
  compositor.socket = socket;
  compositor.runtime = runtime;
  compositor.display = display;
  compositor.window = await waitFor('the compositor\'s X window', () => {
    if (compositor.ended) throw new Error(`weston ended early:\n${compositor.output}`);
    return compositor.output.match(/x11 output \d+x\d+, window id (\d+)/)?.[1];
  }, kStepMs, 50);
  // Its shell draws the background once it runs; windows mapped before then are not placed.
  await waitFor('the compositor\'s background', () => /background for output/.test(
    compositorRecord(compositor)), kStepMs);
  // The compositor draws the pointer into its output, where the X server's pointer is: in the
  // middle of the screen, over the program's window, whose blank page would look painted by the
  // pointer's many colours. It rests in the output's top-left corner, outside every window.
  xdotoolIn(compositor, 'mousemove', '--sync', '--window', compositor.window, '0', '0');
  return compositor;
}

// The compositor's own account of its outputs and windows.
function compositorRecord(compositor) {
  const env = { ...process.env, XDG_RUNTIME_DIR: compositor.runtime,
    WAYLAND_DISPLAY: compositor.socket };
  const result = spawnSync('weston-debug', ['scene-graph'], { env, encoding: 'utf8',
    timeout: 5000 });
  return result.stdout || '';
}

// The toplevel windows in the compositor's record, as {pid, title, appId, opaque}, opaque being
// the window without its shadow as [left, top, right, bottom] on the output.
function toplevels(compositor) {
  const view = /View \d+ \(role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '(.*?)'(?: of ([^,]*))?, [^)]*\):\n\s*position: [^\n]*\n(?:\s*\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\])?/g;
  return [...compositorRecord(compositor).matchAll(view)].map((found) => ({
    pid: Number(found[1]), title: found[2], appId: found[3] ?? null,
    opaque: found[4] === undefined ? null : found.slice(4, 8).map(Number),
  }));
}

// A session bus of the test's own, for a Wayland session in `runtime`. What it starts (the
// accessibility bus among them) knows no X display: an accessibility bus started with one would
// leave its address on that display's root window, where it outlives this bus and misleads every
// later program on the display.
async function startSessionBus(runtime) {
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  delete env.DISPLAY;
  const bus = started('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'],
    { env });
  bus.address = (await waitFor('the session bus address', () => {
    if (bus.ended) throw new Error(`dbus-daemon ended early:\n${bus.output}`);
    return bus.output.match(/^(unix:\S+)\n/)?.[1];
  }, kStepMs, 50));
  return bus;
}

// The compositor's window as a picture, or the part of it that `region` ([left, top, right,
// bottom] on the output) covers; and a wait for a window's region to hold a settled, painted page.
function captureOutput(compositor, file, region = null) {
  const [left, top, right, bottom] = region ?? [];
  const crop = region ? ['-crop', `${right - left}x${bottom - top}+${left}+${top}`, '+repage'] : [];
  execFileSync('import', ['-display', compositor.display, '-window', compositor.window, ...crop,
    file], { stdio: 'ignore' });
  return file;
}

function colourCount(file) {
  return Number(execFileSync('convert', [file, '-format', '%k', 'info:'], { encoding: 'utf8' }));
}

async function settledWindow(compositor, region, scratch) {
  let previous = null;
  let turn = 0;
  return waitFor('a settled, painted page', () => {
    const file = captureOutput(compositor, `${scratch}-${turn++ % 2}.png`, region);
    const painted = colourCount(file) > 64;
    const still = previous !== null && differingPixels(previous, file) === 0;
    previous = file;
    return painted && still ? file : null;
  }, kStepMs, 150);
}

// Keys and clicks go to the compositor's X window, which hands them to the Wayland window that
// has its focus, or to the one under its pointer.
function xdotoolIn(compositor, ...args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: compositor.display },
    timeout: kStepMs });
}

async function press(compositor, ...keys) {
  xdotoolIn(compositor, 'windowfocus', '--sync', compositor.window);
  xdotoolIn(compositor, 'key', '--delay', '150', ...keys);
}

// The title bar that the toolkit draws on the window itself, and its close button at the bar's
// right end, the default layout of its decorations.
const kTitleBarHeight = 37;
const kCloseButtonFromTopRight = [19, 17];

// On Wayland the toolkit inside the web view's sandbox reads the desktop's settings from the
// settings portal on the session bus, and logs it when there is none: a warning that the test
// session makes, which runs no portal (and, without a bus and with no X display to start one
// from, cannot reach one). The toolkit then keeps its default settings. One line per case;
// without a bus, GLib gives up on starting one for the first of two reasons it finds: no
// machine id inside the sandbox, which shows the process /etc/machine-id only (a system
// without systemd keeps its id in /var/lib/dbus alone), or else no X display.
const kHarmlessOnWayland = {
  withBus: /^\(WebKitWebProcess:\d+\): Gdk-WARNING \*\*: [\d:.]+: Failed to read portal settings: GDBus\.Error:org\.freedesktop\.DBus\.Error\.ServiceUnknown: The name org\.freedesktop\.portal\.Desktop was not provided by any \.service files$/,
  withoutBus: /^\(WebKitWebProcess:\d+\): Gdk-WARNING \*\*: [\d:.]+: Settings portal not found: (?:Cannot autolaunch D-Bus without X11 \$DISPLAY|Cannot spawn a message bus without a machine-id: Unable to load \/var\/lib\/dbus\/machine-id or \/etc\/machine-id: Failed to open file “\/var\/lib\/dbus\/machine-id”: No such file or directory)$/,
};

test('on Wayland the main window and the save dialog are known by the desktop entry\'s name, with and without a session bus',
  { skip: kSkipWayland, timeout: 120000 }, async (t) => {
    const entry = configuredEntry();
    for (const withBus of [true, false]) {
      await t.test(withBus ? 'with a session bus' : 'without a session bus', async () => {
        const profile = createProfile();
        const helpers = [];
        let program = null;
        try {
          const server = await startXServer();
          helpers.push(server);
          const compositor = await startCompositor(profile, server.display);
          helpers.unshift(compositor);
          const bus = withBus ? await startSessionBus(compositor.runtime) : null;
          if (bus) helpers.unshift(bus);
          program = await startProgram(profile, {
            ready: false,
            env: {
              GDK_BACKEND: 'wayland',
              WAYLAND_DISPLAY: compositor.socket,
              DISPLAY: undefined,
              DBUS_SESSION_BUS_ADDRESS: bus ? bus.address : undefined,
            },
          });
          const ownWindows = () => {
            if (program.exited) throw new Error(`the program ended early:\n${program.log}`);
            return toplevels(compositor).filter((window) => window.pid === program.child.pid);
          };
          const main = await waitFor('the main window', () => ownWindows().find((window) =>
            window.title === kMainWindowTitle && window.opaque), kStepMs);
          const [left, top, right, bottom] = main.opaque;
          const page = [left, top + kTitleBarHeight, right, bottom];
          assert.equal(main.appId, entry.name, 'the main window\'s app_id');
          const withDialog = await settledWindow(compositor, page,
            path.join(profile.root, 'settle'));
          const shot = withBus ? 'wayland-window' : 'wayland-window-without-bus';
          captureOutput(compositor, screenshotPath(shot));

          await press(compositor, 'Escape');  // closes the first-start dialog
          await waitFor('the first-start dialog to close', () => differingPixels(withDialog,
            captureOutput(compositor, path.join(profile.root, 'change.png'), page)) >
            kDialogChangesAtLeast, kStepMs, 150);
          await press(compositor, ...Array(kTabsToDownload).fill('Tab'), 'Return');
          const dialog = await waitFor('the save dialog', () =>
            ownWindows().find((window) => window.title === kSaveDialogTitle), kStepMs);
          assert.equal(dialog.appId, entry.name, 'the save dialog\'s app_id');
          await sleep(400);  // the dialog takes the keyboard once it is shown
          if (withBus) captureOutput(compositor, screenshotPath('wayland-save-dialog'));
          await press(compositor, 'Escape');  // cancels the dialog
          await waitFor('the save dialog to close', () =>
            !ownWindows().some((window) => window.title === kSaveDialogTitle), kStepMs);

          // Closed as a user closes it: a click on its close button.
          xdotoolIn(compositor, 'mousemove', '--window', compositor.window,
            String(right - kCloseButtonFromTopRight[0]), String(top + kCloseButtonFromTopRight[1]),
            'click', '1');
          const { code, signal } = await program.ended(kStepMs);
          assert.equal(signal, null, program.log);
          assert.equal(code, 0, program.log);
          const harmless = kHarmlessOnWayland[withBus ? 'withBus' : 'withoutBus'];
          const faults = loggedFaults(program.stderr).filter((line) => !harmless.test(line));
          assert.deepEqual(faults, [], `the program logged faults:\n${program.log}`);
        } finally {
          program?.kill();
          for (const helper of helpers) await helper.stop();
          profile.remove();
        }
      });
    }
  });

// Where the test's X display puts a window, xprop reads its class.
function windowClass(window) {
  const text = execFileSync('xprop', ['-id', window, 'WM_CLASS'], { encoding: 'utf8' });
  const found = text.match(/^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$/m);
  assert.ok(found, `no WM_CLASS on window ${window}: ${text}`);
  return { instance: found[1], className: found[2] };
}

test('on X11 the main window and the save dialog carry the desktop entry\'s StartupWMClass as their WM_CLASS',
  { skip: process.env.DISPLAY ? false : 'needs an X display (tools/test-all gives it one)' },
  async () => {
    const entry = configuredEntry();
    assert.ok(entry.fields.StartupWMClass, 'the desktop entry names a StartupWMClass');
    await withProfile(async (profile, start) => {
      const program = await start();
      const expected = { instance: entry.name, className: entry.fields.StartupWMClass };
      assert.deepEqual(windowClass(program.window), expected, 'the main window\'s WM_CLASS');
      const withDialog = program.screenshot('x11-window-class');
      await program.press('Escape');  // closes the first-start dialog
      await program.changedFrom(withDialog, kDialogChangesAtLeast);
      await program.press(...Array(kTabsToDownload).fill('Tab'), 'Return');
      const dialog = await waitFor('the save dialog', () => visibleWindows(kSaveDialogTitle)[0],
        kStepMs);
      assert.deepEqual(windowClass(dialog), expected, 'the save dialog\'s WM_CLASS');
      await sleep(400);
      await program.pressIn(dialog, 'Escape');
      await waitFor('the save dialog to close', () => visibleWindows(kSaveDialogTitle).length === 0,
        kStepMs);
      assert.equal(await program.close(), 0, program.log);
    });
  });
