'use strict';
// Start-up benchmark: the real program against a bare GTK + WebKitGTK baseline that loads the
// same start page from memory, run alternately in one session. Prints time to the page's load,
// peak resident memory of the host and of its web process, each as a ratio to the baseline,
// and the stripped size of the executable.
//   node bench/startup/run.js [runs]     (starts its own Xvfb when there is no display)
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(ROOT, 'build', 'bench-startup');
const PROGRAM = process.env.VELTRANE_DESKTOP || path.join(ROOT, 'build', 'host', 'veltrane-desktop');
const RUNS = Number(process.argv[2] || 8);

if (!process.env.DISPLAY) {
  const args = ['-a', '-s', '-screen 0 1280x1024x24 -nolisten tcp', process.execPath, __filename,
    String(RUNS)];
  execFileSync('xvfb-run', args, { stdio: 'inherit' });
  process.exit(0);
}

execFileSync('cmake', ['-S', __dirname, '-B', BUILD, '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
execFileSync('cmake', ['--build', BUILD, '-j2'], { stdio: 'inherit' });
if (!fs.existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: run make host first`);

const contenders = {
  baseline: [path.join(BUILD, 'startup-baseline'), [path.join(ROOT, 'src')]],
  program: [PROGRAM, []],
};

function once([command, args]) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-bench-'));
  const env = {
    ...process.env, LD_PRELOAD: path.join(BUILD, 'libstartup-probe.so'),
    GSETTINGS_BACKEND: 'memory', GTK_A11Y: 'none', GSK_RENDERER: 'cairo', NO_AT_BRIDGE: '1',
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
  };
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let text = '';
    let loadedMs = null;
    child.stderr.on('data', (chunk) => {
      text += chunk;
      if (loadedMs === null && text.includes('probe loaded')) {
        loadedMs = Number(process.hrtime.bigint() - started) / 1e6;
      }
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('exit', () => {
      clearTimeout(timer);
      // The web process may still be writing its caches; a left-over temporary folder is harmless.
      try { fs.rmSync(home, { recursive: true, force: true, maxRetries: 5 }); } catch (error) { /* kept */ }
      const memory = /probe memory host_kib=(\d+) web_kib=(\d+)/.exec(text);
      if (loadedMs === null || !memory) reject(new Error(`${command} gave no figures:\n${text}`));
      else resolve({ ms: loadedMs, hostKib: Number(memory[1]), webKib: Number(memory[2]) });
    });
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function strippedSize(file) {
  const copy = path.join(os.tmpdir(), `veltrane-stripped-${process.pid}`);
  execFileSync('strip', ['--strip-all', '-o', copy, file]);
  const size = fs.statSync(copy).size;
  fs.rmSync(copy);
  return size;
}

(async () => {
  const samples = { baseline: [], program: [] };
  await once(contenders.baseline);  // warms the disk cache and the web process's files
  await once(contenders.program);
  for (let i = 0; i < RUNS; i += 1) {
    const order = i % 2 === 0 ? ['baseline', 'program'] : ['program', 'baseline'];
    for (const name of order) samples[name].push(await once(contenders[name]));
  }
  const figures = {};
  for (const name of Object.keys(samples)) {
    figures[name] = {
      ms: median(samples[name].map((s) => s.ms)),
      msMin: Math.min(...samples[name].map((s) => s.ms)),
      hostKib: median(samples[name].map((s) => s.hostKib)),
      webKib: median(samples[name].map((s) => s.webKib)),
    };
  }
  const line = (label, key, unit) => {
    const b = figures.baseline[key];
    const p = figures.program[key];
    console.log(`${label.padEnd(32)} baseline ${b.toFixed(1).padStart(9)} ${unit}  program ` +
      `${p.toFixed(1).padStart(9)} ${unit}  ratio ${(p / b).toFixed(3)} (target <= 1.05)`);
  };
  console.log(`${RUNS} alternating runs each, medians:`);
  line('start to page loaded', 'ms', 'ms');
  line('  fastest run', 'msMin', 'ms');
  line('peak resident memory, host', 'hostKib', 'KiB');
  line('peak resident memory, web proc.', 'webKib', 'KiB');
  const size = strippedSize(PROGRAM);
  const limit = 1.5 * 1024 * 1024;
  console.log(`${'stripped executable'.padEnd(32)} ${size} bytes, ratio to 1.5 MiB ` +
    `${(size / limit).toFixed(3)} (target <= 1)`);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
