'use strict';
// The accessibility bus of a screen reader's session, private to one test: a D-Bus session bus
// of its own, at-spi2-core's bus launcher on it and the registry on the accessibility bus. Both
// buses run without the display, so that the accessibility bus is found through this session
// alone, never through a property that they would leave on the display's root window for other
// programs of the same display. Needs at-spi2-core and dbus.
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const { waitFor } = require('./program.js');

const kBusLauncher = '/usr/libexec/at-spi-bus-launcher';

// The environment of a screen reader's session: the private bus, the accessibility bridge on.
function sessionEnvironment(profile, address) {
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: profile.runtime,
    HOME: profile.home, GSETTINGS_BACKEND: 'memory' };
  delete env.GTK_A11Y;
  delete env.NO_AT_BRIDGE;
  return env;
}

// A D-Bus call on the session bus of `env` (or on the bus at `address`); gives its printed reply.
function busCall(env, address, ...call) {
  const bus = address ? `--bus=${address}` : '--session';
  return spawnSync('dbus-send', [bus, '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', ...call], { env, encoding: 'utf8' }).stdout || '';
}

const ownsName = (env, address, name) =>
  busCall(env, address, 'org.freedesktop.DBus.NameHasOwner', `string:${name}`).includes('boolean true');

// Starts the session bus, the launcher and the registry. Gives {env, children, stop()}: the
// environment of a program of that session, the processes started so far (a caller adds its
// own, which stop() ends too, the last started first) and stop().
async function startAccessibilityBus(profile) {
  const children = [];
  const stop = () => {
    for (const child of children.slice().reverse()) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    }
  };
  try {
    const offDisplay = sessionEnvironment(profile, '');
    delete offDisplay.DBUS_SESSION_BUS_ADDRESS;
    delete offDisplay.DISPLAY;
    const session = spawn('dbus-run-session', ['--', 'sh', '-c',
      'echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 900'], { detached: true,
      stdio: ['ignore', 'pipe', 'ignore'], env: offDisplay });
    children.push(session);
    const address = await new Promise((resolve, reject) => {
      readline.createInterface({ input: session.stdout }).once('line', resolve);
      session.once('exit', () => reject(new Error('dbus-run-session ended')));
    });
    const env = sessionEnvironment(profile, address);
    children.push(spawn(kBusLauncher, ['--launch-immediately'],
      { env: { ...offDisplay, DBUS_SESSION_BUS_ADDRESS: address }, detached: true, stdio: 'ignore' }));
    await waitFor('the accessibility bus launcher on the session bus',
      () => ownsName(env, null, 'org.a11y.Bus'), 10000, 100);
    const a11yBus = await waitFor('the accessibility bus address', () => {
      const reply = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus',
        '/org/a11y/bus', 'org.a11y.Bus.GetAddress'], { env, encoding: 'utf8' }).stdout || '';
      return /string "([^"]+)"/.exec(reply)?.[1];
    }, 10000, 100);
    busCall(env, a11yBus, 'org.freedesktop.DBus.StartServiceByName', 'string:org.a11y.atspi.Registry',
      'uint32:0');
    await waitFor('the registry on the accessibility bus',
      () => ownsName(env, a11yBus, 'org.a11y.atspi.Registry'), 10000, 100);
    // Named outright to every client of the session: a client that also has the display looks
    // first at the root window's property, which an earlier program of the same display may
    // have left naming another accessibility bus (the suite's own), and the program's page would
    // then join one bus while its window and the screen reader sat on the other.
    env.AT_SPI_BUS_ADDRESS = a11yBus;
    return { env, children, stop };
  } catch (error) {
    stop();
    throw error;
  }
}

module.exports = { startAccessibilityBus };
