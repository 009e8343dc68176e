'use strict';
// Start-up and waiting benchmarks of the real program against bare GTK 3 + WebKitGTK 4.1 windows
// of the same size, run alternately in one session, in the default environment (only the XDG
// folders are fresh, so that each run is a first start).
//   node bench/startup/run.js [startup] [runs] [options]   time to the translated page, CPU
//       time to it and peak memory, against a bare window showing a small still page (with and
//       without WebKit's sandbox, which the program turns on) and, isolating the host, against the
//       sandboxed bare window loading the program's own page; the page's own work after its
//       commit, phase by phase, and what serving its files cost; and the stripped executable's
//       size.
//   node bench/startup/run.js idle [runs] [options]        CPU time and resident memory over
//       10 s of waiting once the page has settled (7 s after it shows, or after the dialog is
//       closed), with the information dialog open (first start), closed, and with the window
//       unmapped, against the bare windows showing the still page; what each step of the orbit
//       costs (the updates of the view, their pixels, the CPU time per update in the window's and
//       in the page's process); and, apart, the CPU time of the settling.
//   node bench/startup/run.js parts [runs] [options]       the bare sandboxed window, painting as
//       the program paints without a GPU, loading copies of the program's page that each lack one
//       part (the first-start dialog, the blur behind it, the pictures, the chain of imports):
//       the page's work after its commit and the difference each part makes.
//   node bench/startup/run.js steps [runs] [options]       the same window with the dialog closed,
//       over 10 s of waiting, on copies of the page whose orbit lacks one part (the nodes' shadow,
//       the blob, the body's glows, the motion): what each step of the orbit paints and costs.
//   node bench/startup/run.js gl [options]                 once for each start-up contender, 7 s
//       after the page shows: each process's peak, resident and proportional memory, the part of
//       it in GL drivers' mappings, and which GL libraries it maps.
// Options:
//   --wayland             runs everything in a headless Weston of its own instead of X11
//   --program=PATH        the program to measure (else $VELTRANE_DESKTOP, else build/bench's)
//   --variant=NAME=VALUE  adds a contender: the program with that one variable set (repeatable)
// On X11 it starts its own Xvfb when there is no display.
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { makePageCopies } = require('./page-parts');
const { startPhases, servingFigures } = require('./start-phases');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(ROOT, 'build', 'bench-startup');
const ARGS = process.argv.slice(2);
const option = (name) => ARGS.filter((a) => a.startsWith(`--${name}=`)).map((a) => a.slice(name.length + 3));
const PROGRAM = path.resolve(option('program')[0] || process.env.VELTRANE_DESKTOP
  || path.join(ROOT, 'build', 'bench', 'veltrane-desktop'));
const WAYLAND = ARGS.includes('--wayland');
const VARIANTS = option('variant').map((text) => {
  const equals = text.indexOf('=');
  if (equals < 1) throw new Error(`--variant=${text}: give NAME=VALUE`);
  return [text.slice(0, equals), text.slice(equals + 1)];
});
const MODE = ['idle', 'gl', 'parts', 'steps'].includes(ARGS[0]) ? ARGS[0] : 'startup';
const WAITING = MODE === 'idle' || MODE === 'steps';
const RUNS = Number(ARGS.find((a) => /^\d+$/.test(a)) || (WAITING ? 5 : 10));
// What the test runner forces for its own speed; a benchmark measures what a user gets.
const FORCED = ['GSK_RENDERER', 'GDK_DEBUG', 'GDK_GL', 'GTK_A11Y', 'NO_AT_BRIDGE',
  'GSETTINGS_BACKEND', 'LIBGL_ALWAYS_SOFTWARE', 'WEBKIT_DISABLE_DMABUF_RENDERER',
  'WEBKIT_DISABLE_COMPOSITING_MODE', 'WEBKIT_FORCE_COMPOSITING_MODE',
  'WEBKIT_SKIA_ENABLE_CPU_RENDERING', '__EGL_VENDOR_LIBRARY_FILENAMES'];

if (!WAYLAND && !process.env.DISPLAY) {
  const args = ['-a', '-s', '-screen 0 1280x1024x24 -nolisten tcp', process.execPath, __filename,
    ...ARGS];
  execFileSync('xvfb-run', args, { stdio: 'inherit' });
  process.exit(0);
}

execFileSync('cmake', ['-S', __dirname, '-B', BUILD, '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
execFileSync('cmake', ['--build', BUILD, '-j2'], { stdio: 'inherit' });
if (!fs.existsSync(PROGRAM)) {
  throw new Error(`${PROGRAM} is missing: build it with cmake -S host -B build/bench`);
}

const BARE = path.join(BUILD, 'startup-baseline');
const bare = 'bare window, still page';
const sandboxed = 'bare window, sandboxed';
const unmapped = 'program, window unmapped';
// How the program paints without a GPU (the README's "Drawing"), for the bare window in parts mode.
const PAINTED_AS_PROGRAM = { WEBKIT_DISABLE_COMPOSITING_MODE: '1', WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  WEBKIT_WEB_RENDER_DEVICE_FILE: '/dev/null' };
const pageCopies = ['parts', 'steps'].includes(MODE)
  ? makePageCopies(path.join(ROOT, 'src'), MODE === 'steps') : null;
process.on('exit', () => pageCopies?.removeCopies());
const contenders = MODE === 'idle' ? {
  [bare]: { command: [BARE, []], env: { VELTRANE_PROBE: 'idle' } },
  [sandboxed]: { command: [BARE, ['--sandbox']], env: { VELTRANE_PROBE: 'idle' } },
  'program, dialog open': { command: [PROGRAM, []], env: { VELTRANE_PROBE: 'idle' } },
  'program, dialog closed': { command: [PROGRAM, []],
    env: { VELTRANE_PROBE: 'idle', VELTRANE_PROBE_DIALOG: 'closed' } },
  [unmapped]: { command: [PROGRAM, []],
    env: { VELTRANE_PROBE: 'idle', VELTRANE_PROBE_WINDOW: 'unmapped' } },
} : pageCopies ? Object.fromEntries(Object.entries(pageCopies.copies).map(([name, folder]) =>
  [name, { command: [BARE, ['--sandbox', folder]], env: MODE === 'parts' ? PAINTED_AS_PROGRAM
    : { ...PAINTED_AS_PROGRAM, VELTRANE_PROBE: 'idle', VELTRANE_PROBE_DIALOG: 'closed' } }])) : {
  [bare]: { command: [BARE, []] },
  [sandboxed]: { command: [BARE, ['--sandbox']] },
  'bare sandboxed, program page': { command: [BARE, ['--sandbox', path.join(ROOT, 'src')]] },
  program: { command: [PROGRAM, []] },
};
const programs = Object.keys(contenders).filter((name) => name.startsWith('program'));
for (const [name, value] of VARIANTS) {
  for (const subject of programs) {
    const { command, env } = contenders[subject];
    contenders[`${subject}, ${name}=${value}`] = { command, env: { ...env, [name]: value } };
  }
}

const removed = FORCED.filter((name) => name in process.env);
const defaultEnvironment = { ...process.env };
for (const name of removed) delete defaultEnvironment[name];

// One runtime folder for the session, as a desktop session has: the accessibility bus that the
// first run starts lives there for all the runs after it, and the sandbox can reach it.
const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-bench-runtime-'));
fs.chmodSync(runtime, 0o700);
defaultEnvironment.XDG_RUNTIME_DIR = runtime;
let weston = null;
process.on('exit', () => {
  // What our runs left running in that folder (the accessibility bus), then Weston.
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const environ = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (environ.includes(`XDG_RUNTIME_DIR=${runtime}`) && Number(pid) !== weston?.pid) {
        process.kill(Number(pid));
      }
    } catch (error) { /* gone, or not ours */ }
  }
  if (weston) weston.kill();
  fs.rmSync(runtime, { recursive: true, force: true });
});
if (WAYLAND) {
  // A headless Weston of our own for the whole session.
  const socket = `bench-${process.pid}`;
  weston = spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--idle-time=0'],
    { env: defaultEnvironment, stdio: 'ignore' });
  weston.unref();
  const deadline = Date.now() + 10000;
  while (!fs.existsSync(path.join(runtime, socket))) {
    if (Date.now() > deadline || weston.exitCode !== null) throw new Error('weston did not start');
    execFileSync('sleep', ['0.1']);
  }
  delete defaultEnvironment.DISPLAY;
  Object.assign(defaultEnvironment, { WAYLAND_DISPLAY: socket, GDK_BACKEND: 'wayland' });
}

function once({ command: [command, args], env: extra = {} }) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-bench-'));
  const env = {
    ...defaultEnvironment, ...extra, LD_PRELOAD: path.join(BUILD, 'libstartup-probe.so'),
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
  };
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let text = '';
    let shownMs = null;
    child.stderr.on('data', (chunk) => {
      text += chunk;
      if (shownMs === null && text.includes('probe shown')) {
        shownMs = Number(process.hrtime.bigint() - started) / 1e6;
      }
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 90000);
    child.on('exit', () => {
      clearTimeout(timer);
      // The web process may still be writing its caches; a left-over temporary folder is harmless.
      try { fs.rmSync(home, { recursive: true, force: true, maxRetries: 5 }); } catch (error) { /* kept */ }
      if (MODE === 'gl') {
        const lines = text.split('\n').filter((line) => /^probe process(es)? /.test(line));
        if (lines.length) resolve(lines.map((line) => line.slice('probe '.length)));
        else reject(new Error(`${command} gave no figures:\n${text}`));
        return;
      }
      const memory = /host_kib=(\d+) web_kib=(\d+) network_kib=(\d+) all_kib=(\d+)/.exec(text);
      const shownCpu = /probe shown cpu_s=([\d.]+) after_commit_ms=([\d.]+)/.exec(text);
      const idle = new RegExp('probe idle cpu_s=([\\d.]+) waited_s=([\\d.]+) dialog=(\\w+) '
        + 'animations=(\\w+) settle_cpu_s=([\\d.]+) settle_s=([\\d.]+) updates=(\\d+) '
        + 'update_px=(\\d+) update_bounds=(\\S+) host_cpu_s=([\\d.]+) web_cpu_s=([\\d.]+)').exec(text);
      const json = (name) => {
        const line = new RegExp(`^probe ${name} (.*)$`, 'm').exec(text);
        return line ? JSON.parse(line[1]) : null;
      };
      const requests = json('requests');
      const timeline = json('timeline');
      if (shownMs === null || !memory || (WAITING && !idle)) {
        reject(new Error(`${command} gave no figures:\n${text}`));
        return;
      }
      resolve({
        ms: shownMs, startCpuS: shownCpu ? Number(shownCpu[1]) : null, hostMib: memory[1] / 1024, webMib: memory[2] / 1024,
        networkMib: memory[3] / 1024, allMib: memory[4] / 1024,
        cpuS: idle ? Number(idle[1]) * 10 / Number(idle[2]) : null, dialog: idle ? idle[3] : null,
        animations: idle ? idle[4] : null, settleCpuS: idle ? Number(idle[5]) : null,
        settleS: idle ? Number(idle[6]) : null,
        afterCommitMs: shownCpu ? Number(shownCpu[2]) : null,
        phases: startPhases(timeline), serving: servingFigures(requests),
        // Per 10 s of waiting: the view's updates, their pixels and where the CPU time went.
        updates: idle ? Number(idle[7]) : null, updatePx: idle ? Number(idle[8]) : null,
        updateBounds: idle ? idle[9] : null, hostCpuS: idle ? Number(idle[10]) : null,
        webCpuS: idle ? Number(idle[11]) : null,
      });
    });
  });
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => {
  const s = sorted(values);
  const middle = Math.floor(s.length / 2);
  return s.length % 2 ? s[middle] : (s[middle - 1] + s[middle]) / 2;
};
const spread = (values) => `${Math.min(...values).toFixed(2)}..${Math.max(...values).toFixed(2)}`;

function strippedSize(file) {
  const copy = path.join(os.tmpdir(), `veltrane-stripped-${process.pid}`);
  execFileSync('strip', ['--strip-all', '-o', copy, file]);
  const size = fs.statSync(copy).size;
  fs.rmSync(copy);
  return size;
}

const load = () => os.loadavg().map((value) => value.toFixed(2)).join(' ');

// One figure of every contender: median and range of its runs, and, against each baseline, the
// median and range of the ratios of runs taken side by side in the same round.
function report(samples, key, label, unit, goals) {
  console.log(`\n${label} (${unit}): median [min..max]`);
  const names = Object.keys(samples);
  const width = Math.max(...names.map((name) => name.length)) + 2;
  for (const name of names) {
    const values = samples[name].map((s) => s[key]);
    console.log(`  ${name.padEnd(width)} ${median(values).toFixed(2).padStart(9)} [${spread(values)}]`);
  }
  for (const [subject, baseline, goal] of goals) {
    const ratios = samples[subject].map((s, i) => s[key] / samples[baseline][i][key]);
    const mid = median(ratios);
    const verdict = goal ? `  goal <= ${goal}: ${mid <= goal ? 'met' : 'NOT met'}` : '';
    console.log(`  ratio ${subject} / ${baseline}: ${mid.toFixed(3)} [${spread(ratios)}]${verdict}`);
  }
}

// Each program contender against both bare windows, with the goal; each variant also against the
// program as it stands.
function against(subjects, goal) {
  const rows = [];
  for (const subject of subjects) {
    rows.push([subject, bare, goal], [subject, sandboxed, goal]);
    const plain = programs.find((name) => subject.startsWith(`${name}, `) && VARIANTS.length);
    if (plain && !programs.includes(subject)) rows.push([subject, plain, null]);
  }
  return rows;
}

// Where the page's start went after its commit, phase by phase, and what serving its files cost,
// for each contender that loads the program's page: medians and ranges over the rounds.
function reportPhases(samples, names) {
  for (const [key, title] of [['phases', 'after its commit, phase by phase'],
    ['serving', 'serving its files']]) {
    for (const name of names) {
      const runs = samples[name].map((s) => s[key]).filter(Boolean);
      if (!runs.length) continue;
      console.log(`\n${name}: the page's start, ${title} (ms): median [min..max]`);
      runs[0].forEach(([label], i) => {
        const values = runs.map((figures) => figures[i][1]);
        console.log(`  ${label.padEnd(62)} ${median(values).toFixed(1).padStart(7)} [${spread(values)}]`);
      });
    }
  }
}

// What one step of the orbit costs: each step that moves a node sends one update of the view.
function reportSteps(samples, names, baseline = sandboxed) {
  console.log(`\nthe orbit's steps over 10 s of waiting, over ${baseline}: median [min..max]`);
  const base = (i) => samples[baseline][i];
  for (const name of names) {
    const runs = samples[name];
    const per = (value) => runs.map((s, i) => (s.updates ? value(s, i) / s.updates : 0));
    const rows = [
      ['updates of the view', runs.map((s) => s.updates)],
      ['pixels per update', per((s) => s.updatePx)],
      ['ms CPU per update, all processes', per((s, i) => 1000 * (s.cpuS - base(i).cpuS))],
      ['ms CPU per update, window\'s process', per((s, i) => 1000 * (s.hostCpuS - base(i).hostCpuS))],
      ['ms CPU per update, page\'s process', per((s, i) => 1000 * (s.webCpuS - base(i).webCpuS))],
    ];
    console.log(`  ${name}: updates within ${[...new Set(runs.map((s) => s.updateBounds))].join(', ')}`);
    for (const [label, values] of rows) {
      console.log(`    ${label.padEnd(56)} ${median(values).toFixed(1).padStart(9)} [${spread(values)}]`);
    }
  }
}

(async () => {
  const names = Object.keys(contenders);
  const samples = Object.fromEntries(names.map((name) => [name, []]));
  const subjects = names.filter((name) => name.startsWith('program'));
  if (MODE === 'gl') {
    console.log(`GL drivers on ${WAYLAND ? 'Wayland (headless Weston)' : 'X11'}; load average ${load()}`);
    for (const name of names) await once({ ...contenders[name], env: { ...contenders[name].env,
      VELTRANE_PROBE: 'processes' } });  // warms the disk cache
    for (const name of names) {
      const lines = await once({ ...contenders[name], env: { ...contenders[name].env,
        VELTRANE_PROBE: 'processes' } });
      console.log(`\n${name}\n  ${lines.join('\n  ')}`);
    }
    return;
  }
  console.log(`mode ${MODE} on ${WAYLAND ? 'Wayland (headless Weston)' : 'X11'}, ${RUNS} rounds, `
    + `contenders alternated; program ${PROGRAM}`);
  console.log(`load average at start ${load()}`);
  if (removed.length) console.log(`left out of the environment: ${removed.join(', ')}`);
  for (const name of names) await once(contenders[name]);  // warms the disk cache
  const loads = [];
  for (let round = 0; round < RUNS; round += 1) {
    // Each round starts with the next contender, so that none always runs first.
    const order = names.map((_, i) => names[(i + round) % names.length]);
    for (const name of order) samples[name].push(await once(contenders[name]));
    loads.push(os.loadavg()[0]);
  }
  console.log(`load average (1 min) after each round: ${loads.map((l) => l.toFixed(2)).join(' ')}`);
  if (MODE === 'idle') {
    for (const name of names) {
      const states = new Set(samples[name].map((s) => `dialog ${s.dialog}, ${s.animations} running animations`));
      console.log(`${name}: during the wait ${[...states].join('; ')}`);
    }
    const shown = subjects.filter((name) => name !== unmapped);
    report(samples, 'cpuS', 'CPU time over 10 s of waiting, all processes', 'core-seconds',
      [...against(shown, null), [unmapped, bare, 1.5], [unmapped, sandboxed, 1.5]]);
    for (const name of shown) {
      const m = median(samples[name].map((s) => s.cpuS));
      console.log(`  ${name}: ${m.toFixed(2)} core-seconds per 10 s, goal <= 0.3: ${m <= 0.3 ? 'met' : 'NOT met'}`);
    }
    reportSteps(samples, shown);
    const settle = median(samples[names[0]].map((s) => s.settleS));
    report(samples, 'settleCpuS',
      `CPU time while the page settles, the ${settle.toFixed(1)} s before the wait`, 'core-seconds',
      against(subjects, null));
    report(samples, 'allMib', 'resident memory at the end of the wait, all processes', 'MiB',
      against(subjects, null));
  } else if (MODE === 'steps') {
    const shipped = names[0];
    report(samples, 'cpuS', 'CPU time over 10 s of waiting, all processes', 'core-seconds',
      names.slice(1).map((name) => [name, shipped, null]));
    for (const name of names.slice(1)) {
      const saved = samples[name].map((s, i) => samples[shipped][i].cpuS - s.cpuS);
      const steps = samples[shipped].map((s) => s.updates);
      const perStep = saved.map((value, i) => (1000 * value) / steps[i]);
      console.log(`  ${name}: ${median(perStep).toFixed(1)} ms less per step of the page as shipped `
        + `[${spread(perStep)}]`);
    }
    // Each step against the same page with its orbit still: what the steps alone cost.
    const still = names[names.length - 1];
    reportSteps(samples, names.slice(0, -1), still);
  } else if (MODE === 'parts') {
    const shipped = names[0];
    const rows = names.slice(1).map((name) => [name, shipped, null]);
    report(samples, 'afterCommitMs', 'the page\'s work from its commit to its first painted frame', 'ms',
      rows);
    for (const name of names.slice(1)) {
      const saved = samples[name].map((s, i) => samples[shipped][i].afterCommitMs - s.afterCommitMs);
      console.log(`  ${name}: ${median(saved).toFixed(0)} ms less [${spread(saved)}]`);
    }
    reportPhases(samples, names);
  } else {
    const same = 'bare sandboxed, program page';
    const withSame = (rows) => [...rows, ['program', same, null]];
    report(samples, 'ms', 'start to translated page shown', 'ms', withSame(against(subjects, 1.2)));
    report(samples, 'afterCommitMs', 'the page\'s own work, from its commit to its translated page shown',
      'ms', withSame(against(subjects, null)));
    for (const name of [...subjects, same]) {
      const m = median(samples[name].map((s) => s.afterCommitMs));
      console.log(`  ${name}: ${m.toFixed(0)} ms, goal <= 100: ${m <= 100 ? 'met' : 'NOT met'}`);
    }
    reportPhases(samples, [...subjects, same]);
    // Less touched by other work on the machine than the wall time above.
    report(samples, 'startCpuS', 'CPU time of all processes up to the translated page', 'core-seconds',
      withSame(against(subjects, null)));
    for (const [key, label, goal] of [['allMib', 'all processes', 0.84], ['hostMib', 'host', null],
      ['webMib', 'web process', null], ['networkMib', 'network process', null]]) {
      report(samples, key, `peak resident memory, ${label}`, 'MiB', withSame(against(subjects, goal)));
    }
    console.log('  (peak memory: no worse than 0.84 of the bare window, 0.75 where a lever is found)');
    const size = strippedSize(PROGRAM);
    const limit = 1.5 * 1024 * 1024;
    console.log(`\nstripped executable ${size} bytes, ratio to 1.5 MiB ${(size / limit).toFixed(3)} (goal <= 1)`);
  }
  console.log(`\nload average at end ${load()} (${os.cpus().length} cores)`);
})().then(() => process.exit(0), (error) => {
  console.error(error.message);
  process.exit(1);
});
