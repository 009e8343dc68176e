'use strict';
// Starts the real program under the test's display and drives it from outside with the X tools.
const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const PROGRAM = process.env.VELTRANE_DESKTOP || path.join(ROOT, 'build', 'host', 'veltrane-desktop');
const RESULTS = path.join(ROOT, 'build', 'test-results');
const TITLE = 'Veltrane Desktop';

function tempFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Runs a command and gives its standard output; rejects with its error output on failure.
function run(command, args, { timeout = 30000, env } = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { timeout, env: env || process.env }, (error, stdout, stderr) => {
      if (error) {
        error.message += `\n${command} ${args.join(' ')}: ${stderr}`;
        reject(error);
      } else {
        resolve(stdout);
      }
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the program with fresh user folders (or the given ones) and extra environment.
function start({ args = [], env = {}, home } = {}) {
  const folders = home || tempFolder('veltrane-desktop-');
  const childEnv = {
    ...process.env,
    XDG_DATA_HOME: path.join(folders, 'data'),
    XDG_CACHE_HOME: path.join(folders, 'cache'),
    XDG_CONFIG_HOME: path.join(folders, 'config'),
    XDG_STATE_HOME: path.join(folders, 'state'),
    ...env,
  };
  for (const [name, value] of Object.entries(childEnv)) if (value === undefined) delete childEnv[name];
  const child = spawn(PROGRAM, args, { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdout.resume();
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal, stderr }));
  });
  return { child, exited, folders, stderr: () => stderr };
}

// Waits for a visible window of `pid` whose title is exactly `title`; gives its X id.
async function waitForWindow(title, { pid, timeout = 30000 } = {}) {
  const deadline = Date.now() + timeout;
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  while (Date.now() < deadline) {
    const args = ['search', '--onlyvisible', '--name', pattern];
    if (pid) args.splice(1, 0, '--all', '--pid', String(pid));
    const found = await run('xdotool', args).catch(() => '');
    const ids = found.split(/\s+/).filter(Boolean);
    if (ids.length > 0) return ids[ids.length - 1];
    await sleep(200);
  }
  throw new Error(`no window titled "${title}" within ${timeout} ms`);
}

async function windowsTitled(title) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => '');
  return found.split(/\s+/).filter(Boolean);
}

// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
function closeWindow(id) {
  return run('python3', [path.join(__dirname, 'close-window.py'), id]);
}

// Keeps a picture of the screen under build/test-results; gives the number of its colours
// and a signature of its pixels.
async function screenshot(name) {
  fs.mkdirSync(RESULTS, { recursive: true });
  const file = path.join(RESULTS, name);
  await run('import', ['-window', 'root', file]);
  const [colours, signature] = (await run('convert', [file, '-format', '%k %#', 'info:'])).trim().split(' ');
  return { file, colours: Number(colours), signature };
}

// Waits until the screen shows the painted page (many colours; an empty window has one or two)
// and has stopped changing (two pictures in a row alike), so keys reach a settled page.
async function waitForPaint(name, { timeout = 20000, colours = 64 } = {}) {
  const deadline = Date.now() + timeout;
  let previous = null;
  let shot = await screenshot(name);
  while (!(shot.colours > colours && previous === shot.signature) && Date.now() < deadline) {
    previous = shot.signature;
    await sleep(300);
    shot = await screenshot(name);
  }
  return shot;
}

function waitForExit(program, timeout = 20000) {
  return Promise.race([
    program.exited,
    sleep(timeout).then(() => {
      program.child.kill('SIGKILL');
      throw new Error(`the program did not end within ${timeout} ms; its errors: ${program.stderr()}`);
    }),
  ]);
}

module.exports = {
  PROGRAM, RESULTS, ROOT, TITLE, closeWindow, run, screenshot, sleep, start, tempFolder,
  waitForExit, waitForPaint, waitForWindow, windowsTitled,
};
