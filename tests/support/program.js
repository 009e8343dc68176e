'use strict';
// Drives the real desktop program under an X display, as a user would: its own temporary home
// and XDG folders, its window found with xdotool, keys typed through the X server, the native
// save dialog filled in, screenshots, the X clipboard, and a shutdown through the window's close
// request. Every line that GLib, GTK or WebKit write to the program's standard error as a
// warning or a critical fails the test, unless it is one of the few named below. Needs DISPLAY
// (tools/test-all runs these tests under xvfb-run), xdotool, xprop, xclip, ImageMagick
// (import, compare, convert) and python3.
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repositoryRoot = path.resolve(__dirname, '..', '..');
const screenshotFolder = path.join(repositoryRoot, 'build', 'test-results', 'screenshots', 'program');
const kMainWindowTitle = 'Veltrane Desktop';
const kSaveDialogTitle = 'Save File';

// The executable under test: the build's, or the one VELTRANE_DESKTOP names.
function executablePath() {
  return path.resolve(repositoryRoot,
    process.env.VELTRANE_DESKTOP || path.join('build', 'host', 'veltrane-desktop'));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A line of GLib's log format at warning or critical level, with a domain
// ("(veltrane-desktop:12): Gtk-CRITICAL **: ...") or without ("** (process:2): WARNING **: ...").
const kLoggedFault = /(?:-|\*\* \([^)]*\): )(?:CRITICAL|WARNING) \*\*/;

// The lines of that kind that a test display makes the program print, and why each is harmless.
const kHarmlessFaults = [
  {
    line: /: WARNING \*\*: [\d:.]+: Can't connect to a11y bus: /,
    reason: 'the web process looks for an accessibility bus; a test display has none',
  },
  {
    line: /: GLib-GIO-WARNING \*\*: [\d:.]+: Error releasing name \S+\.Sandboxed\.WebProcess-[0-9a-f-]+: The connection is closed$/,
    reason: 'WebKitGTK 2.54\'s sandboxed web process, as it ends with the program, finds its proxied ' +
      'session bus already gone; nothing is left behind',
  },
];

// The lines of `stderr` that report a fault: warnings and criticals, less the harmless ones.
function loggedFaults(stderr) {
  return stderr.split('\n').filter((line) => kLoggedFault.test(line) &&
    !kHarmlessFaults.some((harmless) => harmless.line.test(line)));
}

async function waitFor(what, probe, timeoutMs, intervalMs = 200) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

function xdotool(...args) {
  const result = spawnSync('xdotool', args, { encoding: 'utf8' });
  return result.status === 0 ? result.stdout.trim() : '';
}

// The window that keys go to: the one the window manager names active, or on an X server
// without a window manager (Xvfb runs none) the one that holds the input focus.
function activeWindow() {
  const active = spawnSync('xdotool', ['getactivewindow'], { encoding: 'utf8' });
  return active.status === 0 ? active.stdout.trim() : xdotool('getwindowfocus');
}

// Visible windows whose whole title is `title`, as X window ids.
function visibleWindows(title) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const found = xdotool('search', '--onlyvisible', '--name', `^${escaped}$`);
  return found ? found.split('\n') : [];
}

// A fresh set of the folders a desktop session gives a program: home, data, cache, config and
// runtime. Animations are turned off in the toolkit's own settings file, which the web view
// honours as "reduce motion": the page's pictures then stand still between two screenshots.
function createProfile() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-program-'));
  const profile = {
    root,
    home: path.join(root, 'home'),
    data: path.join(root, 'data'),
    cache: path.join(root, 'cache'),
    config: path.join(root, 'config'),
    runtime: path.join(root, 'runtime'),
    output: path.join(root, 'saved'),
    remove() {
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
  for (const key of ['home', 'data', 'cache', 'config', 'output']) fs.mkdirSync(profile[key]);
  fs.mkdirSync(profile.runtime, { mode: 0o700 });
  fs.mkdirSync(path.join(profile.config, 'gtk-3.0'));
  fs.writeFileSync(path.join(profile.config, 'gtk-3.0', 'settings.ini'),
    '[Settings]\ngtk-enable-animations=false\n');
  return profile;
}

// The page's local storage as the web view keeps it on disk under the data folder: one
// database per origin (localstorage/<origin>.localstorage), values stored as UTF-16. Gives
// {database file: {key: value}}.
const readStorageScript = `
import glob, json, os, sqlite3, sys
found = {}
pattern = os.path.join(sys.argv[1], '**', 'localstorage', '*.localstorage')
for name in glob.glob(pattern, recursive=True):
    connection = sqlite3.connect('file:' + name + '?mode=ro', uri=True)
    rows = connection.execute('SELECT key, value FROM ItemTable').fetchall()
    connection.close()
    found[os.path.relpath(name, sys.argv[1])] = {
        key: value.decode('utf-16-le') if isinstance(value, bytes) else value
        for key, value in rows}
print(json.dumps(found))
`;

function localStorageOf(profile) {
  const text = execFileSync('python3', ['-c', readStorageScript, profile.data], { encoding: 'utf8' });
  return JSON.parse(text);
}

// Asks a window to close the way a window manager's close button does (Xvfb runs no window
// manager): the desktop tests' own WM_DELETE_WINDOW sender.
const closeWindowScript = path.join(__dirname, 'close-window.py');

function screenshotPath(name) {
  fs.mkdirSync(screenshotFolder, { recursive: true });
  return path.join(screenshotFolder, `${name}.png`);
}

function captureWindow(window, file) {
  execFileSync('import', ['-window', window, file], { stdio: 'ignore' });
  return file;
}

// How many pixels of two pictures differ by more than a small colour tolerance.
function differingPixels(first, second) {
  const result = spawnSync('compare', ['-metric', 'AE', '-fuzz', '2%', first, second, 'null:'],
    { encoding: 'utf8' });
  if (result.status === 2) throw new Error(`compare failed: ${result.stderr}`);
  return Number.parseFloat(result.stderr);
}

function colourCount(file) {
  return Number(execFileSync('convert', [file, '-format', '%k', 'info:'], { encoding: 'utf8' }));
}

class RunningProgram {
  constructor(profile, child) {
    this.profile = profile;
    this.child = child;
    this.log = '';
    this.stderr = '';
    // Resolves once the process has ended and its output is read to the end.
    this.exit = new Promise((resolve) => {
      child.on('close', (code, signal) => resolve({ code, signal }));
    });
    child.stdout.on('data', (chunk) => { this.log += chunk; });
    child.stderr.on('data', (chunk) => {
      this.log += chunk;
      this.stderr += chunk;
    });
    this.window = null;
    this.exited = false;
    this.exit.then(() => { this.exited = true; });
  }

  // Waits for a visible window of this process whose whole title is `title`; gives its X id.
  async waitForWindow(title, timeoutMs = 30000) {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    return waitFor(`a window titled "${title}"`, () => {
      if (this.exited) throw new Error(`the program ended early:\n${this.log}`);
      return xdotool('search', '--all', '--onlyvisible', '--pid', String(this.child.pid), '--name',
        `^${escaped}$`).split('\n')[0];
    }, timeoutMs);
  }

  // Waits for the main window and for a settled, painted page: two screenshots in a row that
  // are equal and hold more than a blank window's few colours.
  async ready(timeoutMs = 45000) {
    const deadline = Date.now() + timeoutMs;
    this.window = await this.waitForWindow(kMainWindowTitle, timeoutMs);
    await this.settled(Math.max(deadline - Date.now(), 5000));
    return this;
  }

  // Waits for the process to end by itself; gives {code, signal}.
  async ended(timeoutMs = 20000) {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), timeoutMs); });
    const ended = await Promise.race([this.exit, late]);
    clearTimeout(timer);
    if (ended === null) {
      this.kill();
      throw new Error(`the program did not end within ${timeoutMs} ms:\n${this.log}`);
    }
    return ended;
  }

  // Waits until the window's picture stops changing and is not blank; gives the last picture.
  async settled(timeoutMs = 20000) {
    const scratch = path.join(this.profile.root, 'settle');
    let previous = null;
    let turn = 0;
    return waitFor('a settled window', () => {
      const file = captureWindow(this.window, `${scratch}-${turn++ % 2}.png`);
      const painted = colourCount(file) > 64;
      const still = previous !== null && differingPixels(previous, file) === 0;
      previous = file;
      return painted && still ? file : null;
    }, timeoutMs, 150);
  }

  // Waits until the window's picture differs from the picture `before` by more than `pixels`
  // pixels and then settles; gives the settled picture.
  async changedFrom(before, pixels = 1000, timeoutMs = 20000) {
    const scratch = path.join(this.profile.root, 'change.png');
    await waitFor('the window to change', () =>
      differingPixels(before, captureWindow(this.window, scratch)) > pixels, timeoutMs, 150);
    return this.settled();
  }

  // Saves the present picture of the main window (or of `window`) as
  // build/test-results/screenshots/program/<name>.png.
  screenshot(name, window = this.window) {
    return captureWindow(window, screenshotPath(name));
  }

  // Types keys (xdotool key names) into the main window (or into `window`), one after another.
  async press(...keys) {
    await this.pressIn(this.window, ...keys);
  }

  async pressIn(window, ...keys) {
    await this.focus(window);
    execFileSync('xdotool', ['key', '--delay', '120', ...keys]);
  }

  // Gives `window` the keyboard and waits until it is the active window. The X server tells the
  // toolkit of the focus before any key pressed after it, so no key is lost from then on.
  async focus(window) {
    if (activeWindow() === window) return;
    execFileSync('xdotool', ['windowfocus', '--sync', window]);
    await waitFor(`window ${window} to be active`, () => activeWindow() === window, 5000, 20);
  }

  // Clicks the page at (x, y) of the window: the click moves the keyboard's starting point
  // there, so that Tab goes on from that place in the page.
  async click(x, y) {
    await this.focus(this.window);
    execFileSync('xdotool', ['mousemove', '--window', this.window, String(x), String(y),
      'click', '1']);
    // The web process moves the page's keyboard starting point when it has handled the click.
    await sleep(200);
  }

  // Waits for the native save dialog, keeps its picture, types `target` as the file to save
  // and confirms; resolves once the dialog has gone.
  async saveThroughDialog(target, screenshotName) {
    const dialog = await waitFor('the save dialog', () => visibleWindows(kSaveDialogTitle)[0], 20000);
    await sleep(400);  // the dialog fills its name field once it is shown
    await this.focus(dialog);
    if (screenshotName) captureWindow(dialog, screenshotPath(screenshotName));
    execFileSync('xdotool', ['key', '--delay', '80', 'ctrl+a']);
    execFileSync('xdotool', ['type', '--delay', '20', target]);
    await sleep(300);  // the name field's completion looks up the typed folder before Return
    execFileSync('xdotool', ['key', 'Return']);
    await waitFor('the save dialog to close', () => visibleWindows(kSaveDialogTitle).length === 0,
      20000);
  }

  // True when no save dialog shows up within `ms`.
  async noSaveDialogWithin(ms) {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
      if (visibleWindows(kSaveDialogTitle).length > 0) return false;
      await sleep(200);
    }
    return true;
  }

  // Asks the window to close and waits for the process to end; gives its exit code.
  async close(timeoutMs = 20000) {
    execFileSync('python3', [closeWindowScript, this.window]);
    return (await this.ended(timeoutMs)).code;
  }

  // Ends the program's process group at once (only after a failed test).
  kill() {
    if (this.exited) return;
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

// Starts the real executable in `profile`, with `args` and the environment changed by `env` (a
// variable set to undefined is removed), and, unless `ready` is false, waits for its settled
// window. The desktop language stays the machine's default, which the web view reports as
// English.
async function startProgram(profile, { args = [], env: changes = {}, ready = true } = {}) {
  const executable = executablePath();
  if (!fs.existsSync(executable)) {
    throw new Error(`no executable at ${executable} (build it, or set VELTRANE_DESKTOP)`);
  }
  const env = {
    ...process.env,
    HOME: profile.home,
    XDG_DATA_HOME: profile.data,
    XDG_CACHE_HOME: profile.cache,
    XDG_CONFIG_HOME: profile.config,
    XDG_RUNTIME_DIR: profile.runtime,
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
    ...changes,
  };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  const child = spawn(executable, args, { env, cwd: profile.home, detached: true,
    stdio: ['ignore', 'pipe', 'pipe'] });
  const program = new RunningProgram(profile, child);
  if (!ready) return program;
  try {
    return await program.ready();
  } catch (error) {
    program.kill();
    throw error;
  }
}

// Puts `text` on the X clipboard, served by an xclip of our own until stop() is called.
async function putOnClipboard(text) {
  const server = spawn('xclip', ['-selection', 'clipboard', '-in', '-quiet'],
    { stdio: ['pipe', 'ignore', 'ignore'] });
  server.stdin.end(text);
  await waitFor('the clipboard to hold the text', () => {
    const held = spawnSync('xclip', ['-selection', 'clipboard', '-out'], { encoding: 'utf8' });
    return held.status === 0 && held.stdout === text;
  }, 10000);
  return {
    stop() {
      if (server.exitCode === null) server.kill('SIGTERM');
    },
  };
}

// Runs `body(profile, start)` with a fresh profile; `start(options)` starts the program in it
// (options as startProgram's). Whatever happens, every program started there is ended and the
// profile removed afterwards. A warning or critical that a program logged fails the test.
async function withProfile(body) {
  const profile = createProfile();
  const running = [];
  try {
    await body(profile, async (options) => {
      const program = await startProgram(profile, { ...options, ready: false });
      running.push(program);
      return options?.ready === false ? program : program.ready();
    });
    for (const program of running) {
      program.kill();
      await program.exit;
      const faults = loggedFaults(program.stderr);
      if (faults.length > 0) {
        throw new Error(`the program logged ${faults.length} fault(s):\n${faults.join('\n')}`);
      }
    }
  } finally {
    for (const program of running) program.kill();
    profile.remove();
  }
}

// Every key and value of the page's local storage, over all of its origins' databases.
function storedValues(profile) {
  return Object.assign({}, ...Object.values(localStorageOf(profile)));
}

// Tab presses from the element with id `from` to the one with id `to` in the shipped page: the
// focusable elements after `from` up to `to`, outside the page's dialogs.
function tabsBetween(from, to) {
  const { JSDOM } = require('jsdom');
  const html = fs.readFileSync(path.join(repositoryRoot, 'src', 'index.html'), 'utf8');
  const { document, Node } = new JSDOM(html).window;
  const start = document.getElementById(from);
  const target = document.getElementById(to);
  if (!start || !target) throw new Error(`index.html lacks #${from} or #${to}`);
  const focusable = [...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
    .filter((element) => !element.closest('dialog') && !element.disabled &&
      element.getAttribute('tabindex') !== '-1' &&
      (start.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING));
  return focusable.indexOf(target) + 1;
}

module.exports = {
  kMainWindowTitle,
  kSaveDialogTitle,
  loggedFaults,
  visibleWindows,
  xdotool,
  withProfile,
  storedValues,
  repositoryRoot,
  executablePath,
  createProfile,
  startProgram,
  localStorageOf,
  putOnClipboard,
  differingPixels,
  screenshotPath,
  sleep,
  waitFor,
  tabsBetween,
};
