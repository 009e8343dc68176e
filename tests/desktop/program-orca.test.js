'use strict';
// What a blind user hears: Debian's own screen reader, Orca, drives the real window by keyboard
// in a screen reader's session of its own (a private session bus and accessibility bus,
// tests/support/accessibility-bus.js), with its own preferences and no speech server, so that it
// logs every utterance ("SPEECH OUTPUT:" in its debug log, tests/support/orca.js). The tests of
// the accessibility tree (program-accessibility.test.js) prove what a screen reader can read;
// these prove what Orca itself says. Needs Debian's orca, at-spi2-core and dbus.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startAccessibilityBus } = require('../support/accessibility-bus.js');
const { startOrca, statusesIn } = require('../support/orca.js');
const { execFileSync } = require('node:child_process');
const { withProfile, putOnClipboard, repositoryRoot, sleep, tabsBetween, waitFor, visibleWindows,
  kSaveDialogTitle } = require('../support/program.js');

const fromRepository = (file) => fs.readFileSync(path.join(repositoryRoot, file), 'utf8');
const kValidAnswer = fromRepository('tests/fixtures/page/answer.txt');
// The same answer cut off in its middle, as a reply that ran out of room is.
const kCutOffAnswer = kValidAnswer.slice(0, Math.floor(kValidAnswer.length / 2));

const kStagedTexts = ['Reading veltrane state...', 'Comparing and consolidating context...',
  'Preparing veltrane file...'];
const kReadyText = 'Veltrane file ready.';
const kSavedText = 'Your Veltrane file was downloaded.';
const kSaveFailedText = 'Your Veltrane file could not be saved. Please try again.';
const kInvalidText = 'This extraction result is not valid. Load or paste the complete result from your AI and try again.';
const kInvalidTextEs = 'Este resultado de extracción no es válido. Carga o pega el resultado completo de tu IA e ' +
  'inténtalo de nuevo.';

// The names Orca speaks in a Tab walk from the information button round to it again, in English,
// and, after the switch to Spanish, from the "ES" button with the compatibility option open (its
// text area and clipboard button are then stops too) round to the support button: every stop
// whose name the switch changes.
const kEnglishWalk = [
  'Open the ways to support Veltrane', 'ES', 'EN', 'Start veltrane', 'Download extraction file',
  'Load veltrane', 'No downloadable file? Use the compatibility option',
  'What Veltrane is and how it works', 'What is Veltrane?', 'How does it work?',
  'Does it store my conversations?', 'What if my AI cannot create a downloadable file?',
  'Discover →', 'Skip to main content', 'Veltrane, home', 'What is Veltrane? Open the information',
];
const kSpanishWalk = [
  'EN', 'Iniciar veltranidad', 'Descargar archivo de extracción', 'Cargar veltranidad',
  '¿No tienes un archivo descargable? Usa la opción de compatibilidad', 'Resultado de extracción completo',
  'Pegar desde el portapapeles', 'Qué es Veltrane y cómo funciona', '¿Qué es Veltrane?', '¿Cómo funciona?',
  '¿Guarda mis conversaciones?', '¿Y si mi IA no puede crear un archivo descargable?', 'Conocer →',
  'Saltar al contenido principal', 'Veltrane, inicio', '¿Qué es Veltrane? Abrir la información',
  'Abrir las formas de apoyar Veltrane',
];

// The page's headings in order, as heading navigation (H) reaches them, the first again after the
// last.
const kHeadings = [
  'Your projects continue here.', 'Continue a long AI conversation in a new chat',
  'Continue where you left off', 'Begin with the extraction file', 'Create a Veltrane file',
  'Load the extraction result', 'Continue', 'Information for AI assistants', 'Frequently asked questions',
  'Your projects continue here.',
];

// An utterance that names the control `name`: the name, then its role and state.
const names = (name) => (utterance) => utterance.startsWith(`${name} `);

// The status texts Orca has spoken since `mark`.
const statusesSince = (orca, mark) => statusesIn(orca.since(mark));

// How often the status `text` was spoken since `mark`.
const timesSaid = (orca, mark, text) => statusesSince(orca, mark).filter((t) => t === text).length;

test('Orca reaches every heading, speaks every status of a pasted answer and of its saves once, the Spanish names ' +
  'after a switch and the support dialog by its name',
  { timeout: 300000 }, async () => {
    await withProfile(async (profile, start) => {
      const bus = await startAccessibilityBus(profile);
      let orca;
      try {
        orca = await startOrca(profile, bus.env);
        const program = await start({ env: { DBUS_SESSION_BUS_ADDRESS: bus.env.DBUS_SESSION_BUS_ADDRESS,
          AT_SPI_BUS_ADDRESS: bus.env.AT_SPI_BUS_ADDRESS, GTK_A11Y: undefined, NO_AT_BRIDGE: undefined } });
        await program.focus(program.window);
        await orca.hear('the first-start dialog', (u) => u.startsWith('What is Veltrane? dialog'), 0, 20000);

        // Presses `key` and waits until Orca names the control `name`.
        const pressAndHear = async (key, name) => {
          const mark = orca.mark();
          await program.press(key);
          return orca.hear(`"${name}" after ${key}`, names(name), mark, 8000);
        };

        // Presses Tab until Orca names the control `name`, whatever it names on the way (Orca 43
        // says "push button", Orca 48 "button").
        const tabUntil = async (name) => {
          for (let presses = 0; ; presses += 1) {
            assert.ok(presses <= kSpanishWalk.length, `Tab never reached "${name}"`);
            const mark = orca.mark();
            await program.press('Tab');
            const heard = await orca.hear('a control', (u) => / (button|link|entry)\b/.test(u),
              mark, 8000);
            if (names(name)(heard)) return;
          }
        };

        // Escape closes the dialog. Heading navigation then reaches every heading of the page, in
        // order, and then the first again, once Orca has taken in the page that it can now read.
        await pressAndHear('Escape', 'What is Veltrane? Open the information');
        await orca.settled();
        for (const heading of kHeadings) {
          const mark = orca.mark();
          await program.press('h');
          await orca.hear(`the heading "${heading}"`, (u) => u.startsWith(`${heading} heading`), mark, 8000);
        }

        // Back to the information button: a walk round the page in English lets Orca learn every name.
        await tabUntil('What is Veltrane? Open the information');
        for (const name of kEnglishWalk) await pressAndHear('Tab', name);

        // The compatibility option, opened; its text area; an answer pasted into it.
        const toOption = tabsBetween('information-button', 'extraction-text') - 1;
        for (const name of kEnglishWalk.slice(0, toOption)) await pressAndHear('Tab', name);
        let mark = orca.mark();
        await program.press('Return');
        await orca.hear('the option to open', (u) => u.includes('expanded'), mark);
        await pressAndHear('Tab', 'Complete extraction result');

        // Waits until Orca has spoken the status `status` since `from`.
        const hearStatus = (status, from, timeoutMs) => waitFor(`the status "${status}"`,
          () => statusesSince(orca, from).includes(status), timeoutMs, 100).catch((error) => {
          throw new Error(`${error.message}; Orca said:\n${orca.since(from).join('\n')}`);
        });

        // Presses `keys` with `text` on the clipboard and waits until Orca speaks the status
        // `status`.
        const pressWithClipboard = async (text, keys, status, timeoutMs) => {
          const clipboard = await putOnClipboard(text);
          try {
            const from = orca.mark();
            await program.press(...keys);
            await hearStatus(status, from, timeoutMs);
            return from;
          } finally {
            clipboard.stop();
          }
        };

        // A valid answer: the three staged texts, then the ready text, each once, in this order.
        mark = await pressWithClipboard(kValidAnswer, ['ctrl+v'], kReadyText, 15000);
        await sleep(1500);  // time for any second utterance of the same text
        assert.deepEqual(statusesSince(orca, mark), [...kStagedTexts, kReadyText]);

        // The Veltrane file saved through the native dialog, then into a folder that takes no
        // file (read-only for root too: root passes over the permission bits, not the immutable
        // flag): the saved text and the failure, each heard once.
        await pressAndHear('Tab', 'Paste from clipboard');
        await pressAndHear('Tab', 'Download Veltrane file');
        const saveAs = async (target, status) => {
          const from = orca.mark();
          await program.press('Return');
          const dialog = await waitFor('the save dialog', () => visibleWindows(kSaveDialogTitle)[0], 20000);
          await program.pressIn(dialog, 'ctrl+a');
          execFileSync('xdotool', ['type', '--delay', '20', target]);
          execFileSync('xdotool', ['key', 'Return']);
          await hearStatus(status, from, 10000);
          await sleep(1500);
          assert.deepEqual(statusesSince(orca, from), [status], orca.since(from).join('\n'));
        };
        await saveAs(path.join(profile.output, 'veltrane.xml'), kSavedText);
        assert.ok(fs.existsSync(path.join(profile.output, 'veltrane.xml')));
        const closed = path.join(profile.output, 'read-only');
        fs.mkdirSync(closed, { mode: 0o555 });
        const root = process.getuid() === 0;
        if (root) execFileSync('chattr', ['+i', closed]);
        try {
          await saveAs(path.join(closed, 'veltrane.xml'), kSaveFailedText);
        } finally {
          if (root) execFileSync('chattr', ['-i', closed]);
        }
        // A cut-off answer through the clipboard button: the error, once, and no staged text
        // after it. The first staged text may show for a moment before the error, and is then
        // heard on its own.
        await pressAndHear('shift+Tab', 'Paste from clipboard');
        mark = await pressWithClipboard(kCutOffAnswer, ['Return'], kInvalidText, 10000);
        await sleep(3500);  // longer than the next staged text would take to come
        const heard = statusesSince(orca, mark);
        assert.deepEqual(heard.slice(heard.indexOf(kInvalidText)), [kInvalidText], orca.since(mark).join('\n'));
        assert.ok(heard.slice(0, -1).every((text) => text === kStagedTexts[0]), orca.since(mark).join('\n'));

        // Round the page to the answer field, which holds what was pasted into it: heard by its
        // name. (Shift+Tab into it is left out: with keys as fast as xdotool's, Orca 43 was seen
        // to wait 0.8 s on the web view for the field's extents there, give up with "The process
        // appears to be hung" and say nothing, whatever the page does.)
        await tabUntil('Complete extraction result');

        // Back to "ES" and a switch to Spanish: every stop of the walk is heard by its Spanish name.
        for (const name of ['No downloadable file? Use the compatibility option', 'Load veltrane',
          'Download extraction file', 'Start veltrane', 'EN', 'ES']) {
          await pressAndHear('shift+Tab', name);
        }
        mark = orca.mark();
        await program.press('Return');
        await orca.hear('the switch', (u) => u.includes('pressed'), mark);
        for (const name of kSpanishWalk) await pressAndHear('Tab', name);
        for (const name of kEnglishWalk.filter((n) => !['ES', 'EN'].includes(n))) {
          assert.ok(!orca.since(mark).some(names(name)), `Orca still says the English name "${name}"`);
        }

        // The clipboard button, in Spanish, with the cut-off answer: the error in Spanish, once.
        for (const name of ['¿Qué es Veltrane? Abrir la información', 'Veltrane, inicio', 'Saltar al contenido principal', 'Conocer →',
          '¿Y si mi IA no puede crear un archivo descargable?', '¿Guarda mis conversaciones?',
          '¿Cómo funciona?', '¿Qué es Veltrane?', 'Qué es Veltrane y cómo funciona',
          'Pegar desde el portapapeles']) {
          await pressAndHear('shift+Tab', name);
        }
        mark = await pressWithClipboard(kCutOffAnswer, ['Return'], kInvalidTextEs, 10000);
        await sleep(1500);
        assert.equal(timesSaid(orca, mark, kInvalidTextEs), 1, orca.since(mark).join('\n'));

        // On to the support button: its dialog is announced by its name when it opens, and Escape
        // brings the focus back to the button.
        const kSupport = 'Abrir las formas de apoyar Veltrane';
        await tabUntil(kSupport);
        mark = orca.mark();
        await program.press('Return');
        await orca.hear('the support dialog by its name', (u) => u.startsWith('Ayuda a sostener Veltrane dialog'),
          mark);
        await pressAndHear('Escape', kSupport);

        assert.equal(await program.close(), 0);
      } finally {
        if (orca) await orca.stop();
        bus.stop();
      }
    });
  });
