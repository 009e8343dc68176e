'use strict';
// Paste benchmark: pastes large answers with Ctrl+V into the text area of the real program and
// of a bare GTK 3 + WebKitGTK 4.1 window whose page holds only a text area of the same size and
// type and a paste handler that puts the pasted text into it (the floor: what WebKit's own text
// area needs to take the same text), alternately, a fresh program and profile for every paste,
// in the default environment. The answer is held on the clipboard by a small GTK program, as by
// the program the user copied it from. Prints per answer, in ms from the key press: the longest
// time the page did not paint (the longest gap between two animation frames), when the pasted
// text first showed in the text area, the first staged text and the result or message; medians
// and ranges over the rounds, and the ratios to the bare window's figures of the same round.
//   node bench/paste/run.js [rounds] [--only=NAME[|NAME]] [--program=PATH|none]
//       [--compare=LABEL=PATH] [--page=DIR] [--variant=NAME=VALUE]
// NAME is the start of an answer's name ("2 MiB", "15 MiB", ...); --compare adds another build
// of the program, --page the bare window showing the page of a folder (a changed copy of src/),
// --variant the program and the bare window with one variable set. On X11; starts its own Xvfb
// (and session bus) when there is no display.
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { answers } = require('./answers');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(ROOT, 'build', 'bench-paste');
const ARGS = process.argv.slice(2);
const option = (name) => ARGS.filter((a) => a.startsWith(`--${name}=`)).map((a) => a.slice(name.length + 3));
const PROGRAM = path.resolve(option('program')[0] || process.env.VELTRANE_DESKTOP
  || path.join(ROOT, 'build', 'bench', 'veltrane-desktop'));
const ROUNDS = Number(ARGS.find((a) => /^\d+$/.test(a)) || 3);
const ONLY = option('only').flatMap((text) => text.split('|'));
// What the test runner forces for its own speed; a benchmark measures what a user gets.
const FORCED = ['GSK_RENDERER', 'GDK_DEBUG', 'GDK_GL', 'GTK_A11Y', 'NO_AT_BRIDGE',
  'GSETTINGS_BACKEND', 'LIBGL_ALWAYS_SOFTWARE', 'WEBKIT_DISABLE_DMABUF_RENDERER',
  'WEBKIT_DISABLE_COMPOSITING_MODE', 'WEBKIT_FORCE_COMPOSITING_MODE',
  'WEBKIT_SKIA_ENABLE_CPU_RENDERING', '__EGL_VENDOR_LIBRARY_FILENAMES'];

if (!process.env.DISPLAY) {
  const args = ['-a', '-s', '-screen 0 1280x1024x24 -nolisten tcp', 'dbus-run-session', '--',
    process.execPath, __filename, ...ARGS];
  execFileSync('xvfb-run', args, { stdio: 'inherit' });
  process.exit(0);
}

execFileSync('cmake', ['-S', __dirname, '-B', BUILD, '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
execFileSync('cmake', ['--build', BUILD, '-j2'], { stdio: 'inherit' });
if (option('program')[0] !== 'none' && !fs.existsSync(PROGRAM)) {
  throw new Error(`${PROGRAM} is missing: build it with cmake -S host -B build/bench`);
}

const contenders = {
  'bare text area': [path.join(BUILD, 'paste-baseline'), ['--sandbox', path.join(__dirname, 'bare')]],
  program: [PROGRAM, []],
};
if (option('program')[0] === 'none') delete contenders.program;
// --compare=LABEL=PATH adds another build of the program (the one before a change, say).
for (const other of option('compare')) {
  const equals = other.indexOf('=');
  if (equals < 1) throw new Error(`--compare=${other}: give LABEL=PATH`);
  contenders[`program, ${other.slice(0, equals)}`] = [path.resolve(other.slice(equals + 1)), []];
}
// --variant=NAME=VALUE adds the program and the bare window with that one variable set.
const extraEnvironment = {};
for (const text of option('variant')) {
  const equals = text.indexOf('=');
  if (equals < 1) throw new Error(`--variant=${text}: give NAME=VALUE`);
  for (const name of Object.keys(contenders)) {
    contenders[`${name}, ${text}`] = contenders[name];
    extraEnvironment[`${name}, ${text}`] = { [text.slice(0, equals)]: text.slice(equals + 1) };
  }
}
// --page=DIR adds the bare window showing the page of that folder (a copy of src/, say).
for (const folder of option('page')) {
  contenders[`page ${path.basename(folder)}`] = [path.join(BUILD, 'paste-baseline'), ['--sandbox', path.resolve(folder)]];
}

const environment = { ...process.env };
const removed = FORCED.filter((name) => name in environment);
for (const name of removed) delete environment[name];
const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-paste-runtime-'));
fs.chmodSync(runtime, 0o700);
environment.XDG_RUNTIME_DIR = runtime;
process.on('exit', () => fs.rmSync(runtime, { recursive: true, force: true }));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Holds `file` on the clipboard, offered under text/plain and UTF8_STRING by a small GTK
// program as the program the user copied from would, until stopped; resolves once it does.
async function offer(file) {
  const owner = spawn(path.join(BUILD, 'paste-clipboard-owner'), [file], { stdio: ['ignore', 'pipe', 'inherit'] });
  let said = '';
  owner.stdout.on('data', (chunk) => { said += chunk; });
  const deadline = Date.now() + 20000;
  while (!said.includes('owned')) {
    if (Date.now() > deadline || owner.exitCode !== null) throw new Error('the clipboard did not take the answer');
    await sleep(20);
  }
  return () => { if (owner.exitCode === null) owner.kill('SIGTERM'); };
}

function windowOf(pid) {
  const found = spawnSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid),
    '--name', '.'], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim().split('\n')[0] : '';
}

// One paste of `file` into a fresh start of `name`; gives the watch's figures.
async function once(name, file) {
  const [command, args] = contenders[name];
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-paste-'));
  const env = {
    ...environment, ...extraEnvironment[name], LD_PRELOAD: path.join(BUILD, 'libpaste-probe.so'), HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
  };
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let text = '';
  const said = (word) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name}: no "${word}" in time:\n${text}`)), 240000);
    const look = () => {
      const line = text.split('\n').find((l) => l.startsWith(`probe ${word}`));
      if (line) {
        clearTimeout(timer);
        resolve(line.slice(`probe ${word}`.length).trim());
      } else if (child.exitCode !== null) {
        clearTimeout(timer);
        reject(new Error(`${name} ended early:\n${text}`));
      } else {
        setTimeout(look, 20);
      }
    };
    look();
  });
  child.stderr.on('data', (chunk) => { text += chunk; });
  let stop = () => {};
  try {
    await said('ready');
    stop = await offer(file);
    const window = windowOf(child.pid);
    if (!window) throw new Error(`${name}: no window`);
    execFileSync('xdotool', ['windowfocus', '--sync', window]);
    await sleep(300);
    execFileSync('xdotool', ['key', '--window', window, '--clearmodifiers', 'ctrl+v']);
    return JSON.parse(await said('result'));
  } finally {
    stop();
    if (child.exitCode === null) child.kill('SIGKILL');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
    try { fs.rmSync(home, { recursive: true, force: true, maxRetries: 5 }); } catch { /* kept */ }
  }
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const middle = Math.floor(s.length / 2);
  return s.length % 2 ? s[middle] : (s[middle - 1] + s[middle]) / 2;
};
const figure = (values) => {
  const known = values.filter((v) => v !== null);
  if (known.length === 0) return '-';
  const whole = (v) => Math.round(v).toString();
  return `${whole(median(known))} [${whole(Math.min(...known))}..${whole(Math.max(...known))}]`;
};
const ratio = (subject, baseline) => {
  const pairs = subject.map((v, i) => [v, baseline[i]]).filter(([a, b]) => a !== null && b);
  if (pairs.length === 0) return '-';
  const r = pairs.map(([a, b]) => a / b);
  return `${median(r).toFixed(2)} [${Math.min(...r).toFixed(2)}..${Math.max(...r).toFixed(2)}]`;
};

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-paste-answers-'));
  process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
  const chosen = answers().filter((a) => ONLY.length === 0 || ONLY.some((o) => a.name.startsWith(o)));
  const load = () => os.loadavg().map((v) => v.toFixed(2)).join(' ');
  console.log(`paste benchmark, ${ROUNDS} rounds, contenders alternated; program ${PROGRAM}`);
  console.log(`load average at start ${load()}${removed.length ? `; left out of the environment: ${removed.join(', ')}` : ''}`);
  const names = Object.keys(contenders);
  for (const answer of chosen) {
    const file = path.join(scratch, 'answer.txt');
    fs.writeFileSync(file, answer.text);
    const bytes = Buffer.byteLength(answer.text);
    const samples = Object.fromEntries(names.map((n) => [n, []]));
    for (let round = 0; round < ROUNDS; round += 1) {
      const order = round % 2 ? [...names].reverse() : names;
      for (const name of order) samples[name].push(await once(name, file));
    }
    console.log(`\n${answer.name}: ${(bytes / 1048576).toFixed(2)} MiB, ${answer.text.split('\n').length} lines; ms from Ctrl+V, median [min..max]`);
    for (const name of names) {
      const runs = samples[name];
      const outcomes = [...new Set(runs.map((r) => r.outcome))].join('; ');
      const lengths = [...new Set(runs.map((r) => r.length))].join(', ');
      console.log(`  ${name.padEnd(15)} longest stall ${figure(runs.map((r) => r.longest)).padEnd(20)}`
        + ` text shown ${figure(runs.map((r) => r.shown)).padEnd(20)}`
        + (name !== 'bare text area' ? ` first staged text ${figure(runs.map((r) => r.first)).padEnd(20)}`
          + ` result ${figure(runs.map((r) => r.end))}` : '')
        + `\n  ${''.padEnd(15)} ends with "${outcomes}", text area holds ${lengths} code units; `
        + `stalls over 100 ms [at, lasting]: ${JSON.stringify(runs[runs.length - 1].stalls)}`);
    }
    const bare = samples['bare text area'];
    for (const name of names.slice(1)) {
      const subject = samples[name];
      console.log(`  ratio ${name} / bare: longest stall ${ratio(subject.map((r) => r.longest), bare.map((r) => r.longest))},`
        + ` text shown ${ratio(subject.map((r) => r.shown), bare.map((r) => r.shown))}`);
      if (name.startsWith('program, ') && samples.program) {
        const figures = ['longest', 'first', 'end'].map((key) => ratio(samples.program.map((r) => r[key]), subject.map((r) => r[key])));
        console.log(`  ratio program / ${name}: longest stall ${figures[0]}, first staged text ${figures[1]}, result ${figures[2]}`);
      }
      const marks = subject[subject.length - 1].marks;
      if (marks) console.log(`  ${name} marks: ${JSON.stringify(marks)}`);
    }
  }
  console.log(`\nload average at end ${load()} (${os.cpus().length} cores)`);
})().then(() => process.exit(0), (error) => {
  console.error(error.stack || error.message);
  process.exit(1);
});
