'use strict';
// The real screen reader, Debian's Orca, in a screen reader's session of a test
// (tests/support/accessibility-bus.js): its own preferences in the profile, no speech server, so
// that it only logs what it would say, and its debug log read for the "SPEECH OUTPUT:" lines.
// Needs Debian's orca package.
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { waitFor, sleep } = require('./program.js');

const kPython = '/usr/bin/python3';  // Debian's, which Orca runs on
const kOrca = path.join(__dirname, 'orca-line-buffered.py');

// Orca's own settings, else its defaults: speech is on, as a user has it, but names no speech
// server, so that Orca logs each utterance without starting one; no braille display is looked
// for. Speech must stay on: with it off Orca 48 logs key echo and spoken names but drops every
// message it presents, a notification's among them.
const kPreferences = {
  general: { enableSpeech: true, speechServerFactory: '', enableBraille: false,
    enableBrailleMonitor: false, firstStart: false },
  pronunciations: {},
  keybindings: {},
  profiles: { default: { profile: ['Default', 'default'] } },
};

// Orca refuses to start while another Orca of the same user runs anywhere on the machine (it
// looks for one by process name), which another test run of the same user may hold. Where the
// test may make a process namespace of its own (as root, in CI), Orca runs in one and sees only
// itself; elsewhere it runs plainly.
function ownProcessNamespace() {
  const probe = spawnSync('unshare', ['--pid', '--fork', '--mount-proc', 'true'], { stdio: 'ignore' });
  return probe.status === 0 ? ['unshare', '--pid', '--fork', '--mount-proc', '--kill-child'] : [];
}

// What Orca's debug log says it speaks, with the line's time stamp when it has one. An utterance
// that holds a line break (Orca 48 speaks a text area's line with its break) goes on over the
// next lines of the log, indented; its lines are joined by a space.
const kSpeech = /^(?:\d\d:\d\d:\d\d\.\d+ - )?SPEECH OUTPUT: '([\s\S]*?)'(?= voice=| ?\{|$)/gm;

function utterances(text) {
  return [...text.matchAll(kSpeech)].map((match) => match[1].replace(/\s*\n\s*/g, ' ').trim());
}

// The texts Orca speaks from notifications, in the order said, among `spoken` utterances: Orca 43
// says "notification <text>" in one utterance, Orca 48 "notification" and then the text.
function statusesIn(spoken) {
  const statuses = [];
  spoken.forEach((utterance, i) => {
    if (utterance.startsWith('notification ')) statuses.push(utterance.slice('notification '.length));
    else if (utterance === 'notification' && i + 1 < spoken.length) statuses.push(spoken[i + 1]);
  });
  return statuses;
}

// Starts Orca in the session whose environment is `env`, with preferences and log in `profile`.
// Gives {spoken(), mark(), since(mark), hear(what, probe, mark, timeoutMs), settled(), stop()}:
// spoken() lists every utterance so far; hear waits for an utterance since a mark that `probe`
// accepts.
async function startOrca(profile, env) {
  const folder = path.join(profile.root, 'orca');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'user-settings.conf'), JSON.stringify(kPreferences));
  const logFile = path.join(folder, 'debug.out');
  const [command, ...args] = [...ownProcessNamespace(), kPython, kOrca, '--user-prefs', folder,
    '--debug-file', logFile];
  const child = spawn(command, args,
    { env: { ...env, XDG_DATA_HOME: profile.data, XDG_CONFIG_HOME: profile.config },
      detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  let ended = false;
  child.once('exit', () => { ended = true; });
  const spoken = () => {
    try {
      return utterances(fs.readFileSync(logFile, 'utf8'));
    } catch {
      return [];
    }
  };
  const orca = {
    child,
    logFile,
    spoken,
    mark: () => spoken().length,
    since: (mark) => spoken().slice(mark),
    async hear(what, probe, mark, timeoutMs = 10000) {
      try {
        return await waitFor(what, () => orca.since(mark).find(probe), timeoutMs, 100);
      } catch (error) {
        throw new Error(`${error.message}; Orca said:\n${orca.since(mark).join('\n')}`);
      }
    },
    // Waits until Orca has logged nothing for `quietMs`: it has worked through the events it got.
    async settled(quietMs = 1000, timeoutMs = 60000) {
      const sizeOf = () => {
        try {
          return fs.statSync(logFile).size;
        } catch {
          return 0;
        }
      };
      let size = sizeOf();
      let since = Date.now();
      await waitFor('Orca to settle', () => {
        const now = sizeOf();
        if (now !== size) {
          size = now;
          since = Date.now();
        }
        return Date.now() - since >= quietMs;
      }, timeoutMs, 100);
    },
    async stop() {
      if (ended) return;
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
      for (let i = 0; i < 50 && !ended; i += 1) await sleep(100);
      if (!ended) try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
      // ORCA_DEBUG_LOG names a file to keep Orca's whole log in, for a look after a failure.
      if (process.env.ORCA_DEBUG_LOG) fs.copyFileSync(logFile, process.env.ORCA_DEBUG_LOG);
    },
    output: () => output,
  };
  // Started once it has begun its log and then worked through its start (the versions word
  // their last line of the start differently).
  await waitFor('Orca to begin its log', () => {
    if (ended) throw new Error(`Orca ended at its start:\n${output}`);
    try {
      return fs.statSync(logFile).size > 0;
    } catch {
      return false;
    }
  }, 30000, 200);
  await orca.settled(1500, 60000);
  if (ended) throw new Error(`Orca ended at its start:\n${output}`);
  return orca;
}

module.exports = { startOrca, utterances, statusesIn };
