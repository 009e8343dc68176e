'use strict';
// What a screen reader reads from the real program over a real accessibility bus: at-spi2-core's
// bus launcher and registry in a private D-Bus session, the program started in it with its
// accessibility bridge on, and the tree and its events read with pyatspi
// (tests/support/screen-reader.py). Needs at-spi2-core, dbus and Debian's python3-pyatspi.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const { startAccessibilityBus } = require('../support/accessibility-bus.js');
const { withProfile, putOnClipboard, waitFor, sleep, kMainWindowTitle } = require('../support/program.js');

const kPython = '/usr/bin/python3';  // Debian's, which has pyatspi
const kReader = path.join(__dirname, '..', 'support', 'screen-reader.py');

// Starts a private session bus with its accessibility bus (tests/support/accessibility-bus.js)
// and the reader on it. Gives {env, reader, stop()}; reader.events holds every event seen,
// reader.ask(command) the answer to a command.
async function startScreenReaderSession(profile) {
  const { env, children, stop } = await startAccessibilityBus(profile);
  try {
    return await startReader(env, children, stop);
  } catch (error) {
    stop();
    throw error;
  }
}

async function startReader(env, children, stop) {
  const process_ = spawn(kPython, [kReader], { env, detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
  children.push(process_);
  const reader = { events: [], answers: [], errors: '' };
  process_.stderr.on('data', (chunk) => { reader.errors += chunk; });
  readline.createInterface({ input: process_.stdout }).on('line', (line) => {
    const record = JSON.parse(line);
    if (record.event) reader.events.push(record);
    else reader.answers.push(record);
  });
  await waitFor('the reader', () => reader.answers.some((a) => a.ready), 15000, 100);
  reader.ask = async (command) => {
    const before = reader.answers.length;
    process_.stdin.write(`${JSON.stringify(command)}\n`);
    return waitFor(`an answer to ${command.command}`, () => reader.answers[before], 30000, 50);
  };
  reader.mark = () => reader.events.length;
  reader.since = (mark) => reader.events.slice(mark);
  return { env, reader, stop };
}

// Every node of `tree` in document order, each with its parent chain's roles.
function* nodes(node, ancestors = []) {
  if (!node) return;
  yield { ...node, ancestors };
  for (const child of node.children || []) yield* nodes(child, [...ancestors, node.role]);
}

const gained = (events) => events.filter((e) => e.event === 'object:state-changed:focused' && e.detail1 === 1);
const said = (event) => `${event.source.role}: ${event.source.name}`;

// Waits for an event since `mark` that `probe` accepts; a timeout lists what the bus did carry.
async function heard(reader, what, mark, probe, timeoutMs) {
  try {
    return await waitFor(what, () => reader.since(mark).find(probe), timeoutMs, 50);
  } catch (error) {
    const seen = reader.since(mark).map((e) => `${e.event} ${e.detail1} ${said(e)} ${JSON.stringify(e.data ?? '')}`);
    throw new Error(`${error.message}; the bus carried:\n${seen.join('\n')}`);
  }
}

// The page's controls in Tab order, as a screen reader names them, from the information button
// round to it again.
const kTabWalk = [
  'push button: Open the ways to support Veltrane',
  'toggle button: ES',
  'toggle button: EN',
  'link: Start veltrane',
  'push button: Download extraction file',
  'push button: Load veltrane',
  'push button: No downloadable file? Use the compatibility option',
  'push button: What Veltrane is and how it works',
  'push button: What is Veltrane?',
  'push button: How does it work?',
  'push button: Does it store my conversations?',
  'push button: What if my AI cannot create a downloadable file?',
  'link: Discover →',
  'link: Skip to main content',
  'link: Veltrane, home',
  'push button: What is Veltrane? Open the information',
];

test('a screen reader reads the window, the first-start dialog, every control and the status line',
  { timeout: 240000 }, async () => {
    await withProfile(async (profile, start) => {
      const session = await startScreenReaderSession(profile);
      try {
        const { reader } = session;
        const program = await start({ env: { DBUS_SESSION_BUS_ADDRESS: session.env.DBUS_SESSION_BUS_ADDRESS,
          AT_SPI_BUS_ADDRESS: session.env.AT_SPI_BUS_ADDRESS,
          GTK_A11Y: undefined, NO_AT_BRIDGE: undefined } });

        // The window is a frame named by its title, and the page's document lies inside it.
        const { tree } = await reader.ask({ command: 'tree', window: kMainWindowTitle });
        assert.ok(tree, 'no frame named by the window title on the bus');
        assert.equal(tree.role, 'frame');
        const all = [...nodes(tree)];
        const documentNode = all.find((n) => n.role === 'document web');
        assert.ok(documentNode, 'the page is not in the window\'s tree');

        // The first-start dialog: modal, named by its title, the focus on itself, its top showing.
        const dialog = all.find((n) => n.role === 'dialog');
        assert.ok(dialog, 'no dialog in the tree');
        assert.equal(dialog.name, 'What is Veltrane?');
        assert.ok(dialog.states.includes('modal'), dialog.states.join());
        await waitFor('the focus on the dialog', () => gained(reader.events).some((e) => e.source.role === 'dialog'), 10000);
        assert.equal(said(gained(reader.events).at(-1)), 'dialog: What is Veltrane?');
        const inDialog = [...nodes(dialog)];
        const title = inDialog.find((n) => n.role === 'heading' && n.name === 'What is Veltrane?');
        const introduction = inDialog.find((n) => n.role === 'paragraph');
        for (const node of [title, introduction]) {
          assert.ok(node && node.states.includes('showing'), `the dialog's top is not in sight: ${JSON.stringify(node)}`);
        }

        // The window takes the keyboard, as it does when a person switches to it; where the focus
        // rests on the web view itself, the view is named by the page's title.
        let mark = reader.mark();
        await program.focus(program.window);
        const activated = await waitFor('the focus event of the window', () => gained(reader.since(mark))[0], 10000);
        assert.equal(said(activated), 'filler: Veltrane — Continue an AI conversation in a new chat');

        // Escape closes it; the focus event names the button the focus returns to.
        mark = reader.mark();
        await program.press('Escape');
        const kInformationButton = 'push button: What is Veltrane? Open the information';
        await waitFor('the focus back on the page', () => gained(reader.since(mark)).some((e) => said(e) === kInformationButton), 10000);
        await sleep(300);
        assert.equal(said(gained(reader.since(mark)).at(-1)), kInformationButton);

        // Every control has its role and its visible words as its name; the lines of text laid out
        // as grid or flex items are there.
        const page = [...nodes((await reader.ask({ command: 'tree', window: kMainWindowTitle })).tree)];
        const named = (role, name) => page.find((n) => n.role === role && n.name === name);
        assert.ok(named('push button', 'Load veltrane'), 'the load control is no push button');
        for (const words of kTabWalk) {
          const [role, name] = words.split(/: (.*)/s);
          assert.ok(named(role, name), `no ${words}`);
        }
        const summary = named('push button', 'No downloadable file? Use the compatibility option');
        assert.ok(summary.states.includes('expandable') && !summary.states.includes('expanded'), summary.states.join());
        const texts = page.map((n) => n.text || '').join('\n');
        for (const line of ['Result file from your AI', 'On this device', 'Veltrane · Free experimental tool',
          'Local processing · No account required',
          'For when continuing is not enough and you need to stay on course.']) {
          assert.ok(texts.includes(line), `"${line}" is missing from the tree`);
        }

        // A Tab walk: one focus event per control, in page order, each named, none for the web
        // view itself, and from the last control round to the first; Shift+Tab goes back round
        // from the first control to the last.
        const walk = async (key, count) => {
          const from = reader.mark();
          for (let i = 0; i < count; i += 1) {
            await program.press(key);
            await waitFor(`focus event ${i + 1}`, () => gained(reader.since(from)).length > i, 5000, 50)
              .catch(() => {});
          }
          await sleep(500);
          return gained(reader.since(from)).map(said);
        };
        assert.deepEqual(await walk('Tab', kTabWalk.length), kTabWalk);
        const back = kTabWalk.slice(-4, -1).reverse();  // from the information button back round
        assert.deepEqual(await walk('shift+Tab', back.length), back);

        // Enter on the compatibility option opens it and says so; an answer pasted into its text
        // area is checked at once, and the verdict on the status line reaches the bus as an
        // insertion into the live region, which a screen reader speaks.
        const clipboard = await putOnClipboard('not an answer');
        try {
          const option = kTabWalk.indexOf('push button: No downloadable file? Use the compatibility option');
          const steps = (option - kTabWalk.indexOf(back.at(-1)) + kTabWalk.length) % kTabWalk.length;
          assert.equal((await walk('Tab', steps)).at(-1), kTabWalk[option]);
          mark = reader.mark();
          await program.press('Return');
          await heard(reader, 'the option to expand', mark, (e) => e.event === 'object:state-changed:expanded' &&
            e.detail1 === 1 && said(e) === kTabWalk[option], 5000);
          assert.deepEqual(await walk('Tab', 1), ['entry: Complete extraction result']);
          mark = reader.mark();
          await program.press('ctrl+v');
          await heard(reader, 'the error on the bus', mark, (e) => e.event === 'object:children-changed:add' &&
            e.source.role === 'status bar' && ((e.data && e.data.text) || e.source.text || '').includes(
            'This extraction result is not valid.'), 10000);
        } finally {
          clipboard.stop();
        }
        assert.equal(reader.errors, '');
        assert.equal(await program.close(), 0);
      } finally {
        session.stop();
      }
    });
  });

test('Enter on the load control opens the file chooser on every press after a choice was used',
  { timeout: 120000 }, async () => {
    await withProfile(async (profile, start) => {
      const program = await start();
      await program.press('Escape');
      await sleep(500);
      // From the information button to the load control, as the Tab walk above goes.
      await program.press(...Array(kTabWalk.indexOf('push button: Load veltrane') + 1).fill('Tab'));
      const chooser = () => spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(program.child.pid),
        '--name', '.'], { encoding: 'utf8' }).stdout.trim().split('\n').filter((w) => w && w !== program.window);
      for (let press = 1; press <= 3; press += 1) {
        await program.focus(program.window);
        // Pressed as a person presses it: the chooser opens while the key is still down and, as a
        // window manager would, takes the keyboard, so the key's release goes to the chooser.
        spawnSync('xdotool', ['keydown', 'Return']);
        const [window] = await waitFor(`the file chooser at press ${press}`, () => {
          const found = chooser();
          return found.length > 0 ? found : null;
        }, 10000);
        spawnSync('xdotool', ['windowfocus', '--sync', window]);
        spawnSync('xdotool', ['keyup', 'Return']);
        await sleep(300);
        spawnSync('xdotool', ['key', 'Escape']);
        await waitFor('the chooser to close', () => chooser().length === 0, 10000);
      }
      assert.equal(await program.close(), 0);
    });
  });
