'use strict';
// Start-up and waiting benchmarks of the real program against bare GTK + WebKitGTK windows of
// the same size, run alternately in one session, in the default environment (only the XDG
// folders are fresh, so that each run is a first start).
//   node bench/startup/run.js [startup] [runs]   time to the translated page and peak memory,
//       against a bare window showing a small still page and, isolating the host, against the
//       bare window loading the program's own page; and the stripped size of the executable.
//   node bench/startup/run.js idle [runs]        CPU time and resident memory over 10 s of
//       waiting once the page has settled (7 s after it shows, or after the dialog is closed),
//       with the information dialog open (first start) and closed, against the bare window
//       showing the still page; and, apart, the CPU time of the settling.
// Starts its own Xvfb when there is no display.
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(ROOT, 'build', 'bench-startup');
const PROGRAM = process.env.VELTRANE_DESKTOP || path.join(ROOT, 'build', 'host', 'veltrane-desktop');
const MODE = process.argv[2] === 'idle' ? 'idle' : 'startup';
const RUNS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) || (MODE === 'idle' ? 5 : 10));
// What the test runner forces for its own speed; a benchmark measures what a user gets.
const FORCED = ['GSK_RENDERER', 'GDK_DEBUG', 'GTK_A11Y', 'NO_AT_BRIDGE', 'GSETTINGS_BACKEND',
  'LIBGL_ALWAYS_SOFTWARE', 'WEBKIT_DISABLE_DMABUF_RENDERER', 'WEBKIT_DISABLE_COMPOSITING_MODE',
  'WEBKIT_FORCE_COMPOSITING_MODE', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING'];

if (!process.env.DISPLAY) {
  const args = ['-a', '-s', '-screen 0 1280x1024x24 -nolisten tcp', process.execPath, __filename,
    ...process.argv.slice(2)];
  execFileSync('xvfb-run', args, { stdio: 'inherit' });
  process.exit(0);
}

execFileSync('cmake', ['-S', __dirname, '-B', BUILD, '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
execFileSync('cmake', ['--build', BUILD, '-j2'], { stdio: 'inherit' });
if (!fs.existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: run make host first`);

const BARE = path.join(BUILD, 'startup-baseline');
const contenders = MODE === 'idle' ? {
  'bare window, still page': { command: [BARE, []], env: { VELTRANE_PROBE: 'idle' } },
  'program, dialog open': { command: [PROGRAM, []], env: { VELTRANE_PROBE: 'idle' } },
  'program, dialog closed': { command: [PROGRAM, []],
    env: { VELTRANE_PROBE: 'idle', VELTRANE_PROBE_DIALOG: 'closed' } },
} : {
  'bare window, still page': { command: [BARE, []] },
  'bare window, program page': { command: [BARE, [path.join(ROOT, 'src')]] },
  program: { command: [PROGRAM, []] },
};

const removed = FORCED.filter((name) => name in process.env);
const defaultEnvironment = { ...process.env };
for (const name of removed) delete defaultEnvironment[name];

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
      const memory = /host_kib=(\d+) web_kib=(\d+) network_kib=(\d+) all_kib=(\d+)/.exec(text);
      const shownCpu = /probe shown cpu_s=([\d.]+)/.exec(text);
      const idle = new RegExp('probe idle cpu_s=([\\d.]+) waited_s=([\\d.]+) dialog=(\\w+) '
        + 'settle_cpu_s=([\\d.]+) settle_s=([\\d.]+)').exec(text);
      if (shownMs === null || !memory || (MODE === 'idle' && !idle)) {
        reject(new Error(`${command} gave no figures:\n${text}`));
        return;
      }
      resolve({
        ms: shownMs, startCpuS: shownCpu ? Number(shownCpu[1]) : null, hostMib: memory[1] / 1024, webMib: memory[2] / 1024,
        networkMib: memory[3] / 1024, allMib: memory[4] / 1024,
        cpuS: idle ? Number(idle[1]) * 10 / Number(idle[2]) : null, dialog: idle ? idle[3] : null,
        settleCpuS: idle ? Number(idle[4]) : null, settleS: idle ? Number(idle[5]) : null,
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
  for (const name of names) {
    const values = samples[name].map((s) => s[key]);
    console.log(`  ${name.padEnd(28)} ${median(values).toFixed(2).padStart(9)} [${spread(values)}]`);
  }
  for (const [subject, baseline, goal] of goals) {
    const ratios = samples[subject].map((s, i) => s[key] / samples[baseline][i][key]);
    const mid = median(ratios);
    const verdict = goal ? `  goal <= ${goal}: ${mid <= goal ? 'met' : 'NOT met'}` : '';
    console.log(`  ratio ${subject} / ${baseline}: ${mid.toFixed(3)} [${spread(ratios)}]${verdict}`);
  }
}

(async () => {
  const names = Object.keys(contenders);
  const samples = Object.fromEntries(names.map((name) => [name, []]));
  console.log(`mode ${MODE}, ${RUNS} rounds, contenders alternated; load average at start ${load()}`);
  if (removed.length) console.log(`left out of the environment: ${removed.join(', ')}`);
  for (const name of names) await once(contenders[name]);  // warms the disk cache
  for (let round = 0; round < RUNS; round += 1) {
    // Each round starts with the next contender, so that none always runs first.
    const order = names.map((_, i) => names[(i + round) % names.length]);
    for (const name of order) samples[name].push(await once(contenders[name]));
  }
  const bare = 'bare window, still page';
  if (MODE === 'idle') {
    for (const name of names.slice(1)) {
      const states = new Set(samples[name].map((s) => s.dialog));
      console.log(`${name}: dialog during the wait ${[...states].join(', ')}`);
    }
    report(samples, 'cpuS', 'CPU time over 10 s of waiting, all processes', 'core-seconds',
      names.slice(1).map((name) => [name, bare, null]));
    for (const name of names.slice(1)) {
      const m = median(samples[name].map((s) => s.cpuS));
      console.log(`  ${name}: ${m.toFixed(2)} core-seconds per 10 s, goal <= 2: ${m <= 2 ? 'met' : 'NOT met'}`);
    }
    const settle = median(samples[names[0]].map((s) => s.settleS));
    report(samples, 'settleCpuS',
      `CPU time while the page settles, the ${settle.toFixed(1)} s before the wait`, 'core-seconds', names.slice(1).map((name) => [name, bare, null]));
    report(samples, 'allMib', 'resident memory at the end of the wait, all processes', 'MiB',
      names.slice(1).map((name) => [name, bare, null]));
  } else {
    const same = 'bare window, program page';
    report(samples, 'ms', 'start to translated page shown', 'ms',
      [['program', bare, 1.15], ['program', same, null]]);
    // Less touched by other work on the machine than the wall time above.
    report(samples, 'startCpuS', 'CPU time of all processes up to the translated page', 'core-seconds',
      [['program', bare, null], ['program', same, null]]);
    for (const [key, label, goal] of [['allMib', 'all processes', 0.8], ['hostMib', 'host', null],
      ['webMib', 'web process', null], ['networkMib', 'network process', null]]) {
      report(samples, key, `peak resident memory, ${label}`, 'MiB',
        [['program', bare, goal], ['program', same, null]]);
    }
    const size = strippedSize(PROGRAM);
    const limit = 1.5 * 1024 * 1024;
    console.log(`\nstripped executable ${size} bytes, ratio to 1.5 MiB ${(size / limit).toFixed(3)} (goal <= 1)`);
  }
  console.log(`\nload average at end ${load()} (${os.cpus().length} cores)`);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
