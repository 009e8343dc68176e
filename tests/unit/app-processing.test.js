'use strict';
// One submission from intake to published result: the staged texts and their timing, failures,
// newer intakes taking over, and the rehydration prompt that every result depends on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { readSrc } = require('../support/dom');
const { openWorkspace, readFixture, fakeHostBridge } = require('../support/workspace-page');

const ANSWER = readFixture('answer.txt');
const EXPECTED = readFixture('expected-resume.xml');
const PROMPT_PATH = 'prompts/rehydration-prh-v1.xml';
const STAGE = ['Reading veltrane state...', 'Comparing and consolidating context...', 'Preparing veltrane file...'];
const READY = 'Veltrane file ready.';
const INVALID = 'This extraction result is not valid. Load or paste the complete result from your AI and try again.';

// A second valid answer whose resume document differs from the fixture's.
const OTHER_ANSWER = ANSWER.replaceAll('quarterly close', 'monthly close');

// A load that the test lets finish when it chooses.
function heldBack(answer) {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  return { route: () => gate.then(() => answer), release: () => release() };
}

test('a valid answer shows the three staged texts and is ready after 4500 ms, never sooner', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge });
  page.paste(ANSWER);
  const timeline = [
    [0, STAGE[0], 'working', true],
    [1499, STAGE[0], 'working', true],
    [1500, STAGE[1], 'working', true],
    [2999, STAGE[1], 'working', true],
    [3000, STAGE[2], 'working', true],
    [4499, STAGE[2], 'working', true],
    [4500, READY, 'success', false],
    [9000, READY, 'success', false],
  ];
  let now = 0;
  for (const [at, text, kind, disabled] of timeline) {
    await page.advance(at - now);
    now = at;
    assert.deepEqual(page.shown(), [text, kind, disabled], `at ${at} ms`);
    assert.equal(page.status.hasAttribute('data-i18n-dynamic'), false, 'staged texts carry no key');
  }
  assert.equal((await page.saveResult(hostBridge))[0], EXPECTED);
  assert.deepEqual(page.uncaught, []);
});

test('after a time in which the page could not run, the staged texts catch up with the start', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge });
  page.paste(ANSWER);
  await page.settle();
  // The clock moves 3100 ms in one go, as while a large answer is laid out in the text area.
  t.mock.timers.tick(3100);
  await page.settle();
  assert.deepEqual(page.shown(), [STAGE[2], 'working', true]);
  await page.advance(1350);
  assert.deepEqual(page.shown(), [STAGE[2], 'working', true], 'never sooner than 4500 ms');
  await page.advance(50);
  assert.deepEqual(page.shown(), [READY, 'success', false], 'ready 4500 ms after the start');
  assert.equal((await page.saveResult(hostBridge))[0], EXPECTED);
});

test('an answer that fails any check shows the invalid status at once and keeps it', async (t) => {
  const answers = {
    'blank text': '  \n ',
    'no markers': '<veltrane_state></veltrane_state>',
    'text outside the markers': `Here you go:\n${ANSWER}`,
    'a region that is not a state document': ANSWER.replace('<veltrane_state>', '<other_root>'),
    'a document type declaration': ANSWER.replace('<current_state>', '<current_state><!-- <!doctype x> -->'),
    'markers out of order': ANSWER.replace('A_END_4_2', 'TMP').replace('B_BEGIN_4_2', 'A_END_4_2').replace('TMP', 'B_BEGIN_4_2'),
  };
  for (const [name, answer] of Object.entries(answers)) {
    await t.test(name, async (st) => {
      const page = await openWorkspace({ t: st });
      page.paste(answer);
      await page.settle();
      assert.deepEqual(page.shown(), [INVALID, 'error', true]);
      assert.equal(page.status.getAttribute('data-i18n-dynamic'), 'status.invalid');
      await page.advance(6000);
      assert.deepEqual(page.shown(), [INVALID, 'error', true], 'no staged text follows');
      assert.deepEqual(page.logs, [], 'the engine\'s reason is not logged');
    });
  }
});

test('markup far over what a state holds shows its own status, in both languages', async (t) => {
  const attributes = Array.from({ length: 257 }, (_, index) => ` a${index}="v"`).join('');
  const declarations = Array.from({ length: 1001 }, (_, index) => `<p${index}:e xmlns:p${index}="urn:${index}"/>`).join('');
  const answers = {
    'an element with 257 attributes in state A': ANSWER.replace('<current_state>', `<current_state><e${attributes}/>`),
    '1001 namespace declarations in state B': ANSWER.replace(/<open_items>(?![\s\S]*<open_items>)/, `<open_items>${declarations}`),
  };
  const texts = [
    'This extraction result holds far more attributes or namespace declarations than any real one, so it was not processed. Ask your AI for the complete result again.',
    'Este resultado de extracción contiene muchos más atributos o declaraciones de espacio de nombres que cualquier resultado real, así que no se procesó. Pide de nuevo el resultado completo a tu IA.',
  ];
  for (const [name, answer] of Object.entries(answers)) {
    await t.test(name, async (st) => {
      assert.notEqual(answer, ANSWER);
      const page = await openWorkspace({ t: st });
      page.paste(answer);
      await page.settle();
      assert.deepEqual(page.shown(), [texts[0], 'error', true]);
      await page.advance(4500);
      assert.deepEqual(page.shown(), [texts[0], 'error', true], 'no staged text follows');
      page.switchLanguage('es');
      assert.equal(page.status.textContent, texts[1]);
    });
  }
});

test('one answer takes six XML parses: each state, the merged and the reordered state, the prompt twice', async (t) => {
  const parsed = [];
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({
    t,
    hostBridge,
    prepare(w) {
      const parse = w.DOMParser.prototype.parseFromString;
      w.DOMParser.prototype.parseFromString = function counted(text, type) {
        parsed.push(text.includes('<veltrane_request') ? 'prompt' : 'state');
        return parse.call(this, text, type);
      };
    },
  });
  page.paste(ANSWER);
  await page.advance(4500);
  assert.equal((await page.saveResult(hostBridge))[0], EXPECTED, 'the result is the same');
  assert.deepEqual(parsed, ['state', 'state', 'state', 'prompt', 'prompt', 'state']);
});

// A page whose animation frames the test paints one at a time, with the message channels that
// the controller resumes through after a frame; DOMParser counts what it parses.
async function openWithFrames(t, { hostBridge } = {}) {
  const frames = [];
  const parsed = [];
  let hidden = false;
  // A channel left open would keep the test process alive after a failure.
  const channels = [];
  t.after(() => channels.forEach((channel) => channel.port1.close()));
  const page = await openWorkspace({
    t,
    hostBridge,
    prepare(w) {
      w.requestAnimationFrame = (callback) => frames.push(callback);
      w.MessageChannel = class TrackedChannel extends MessageChannel {
        constructor() {
          super();
          channels.push(this);
        }
      };
      Object.defineProperty(w.document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
      const parse = w.DOMParser.prototype.parseFromString;
      w.DOMParser.prototype.parseFromString = function counted(text, type) {
        parsed.push(text.includes('<veltrane_request') ? 'prompt' : 'state');
        return parse.call(this, text, type);
      };
    },
  });
  // Paints one frame; gives what was parsed from then until the page waits again.
  page.paint = async () => {
    const before = parsed.length;
    for (const callback of frames.splice(0)) callback(0);
    for (let turn = 0; turn < 4; turn += 1) await page.settle();
    return parsed.slice(before);
  };
  page.hide = () => {
    hidden = true;
    page.document.dispatchEvent(new page.window.Event('visibilitychange'));
  };
  page.frames = frames;
  page.parsed = parsed;
  return page;
}

test('the engine runs one step per painted frame, the first after the staged text is painted', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWithFrames(t, { hostBridge });
  page.paste(ANSWER);
  await page.settle();
  assert.deepEqual(page.shown(), [STAGE[0], 'working', true]);
  assert.deepEqual(page.parsed, [], 'nothing is parsed before the page has painted');
  // Cutting out, the merge, the reorder, the final state's and the prompt's checks, the build.
  const steps = [];
  for (let frame = 0; frame < 5; frame += 1) steps.push(await page.paint());
  assert.deepEqual(steps, [[], ['state', 'state', 'state'], [], ['prompt', 'prompt', 'state'], []]);
  assert.equal(page.frames.length, 0, 'no further frame is waited for');
  await page.advance(4500);
  assert.deepEqual(page.shown(), [READY, 'success', false]);
  assert.equal((await page.saveResult(hostBridge))[0], EXPECTED, 'the result is the same');
});

test('a newer intake stops the steps of the submission it supersedes', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWithFrames(t, { hostBridge });
  page.paste(ANSWER);
  await page.settle();
  await page.paint();
  assert.deepEqual(await page.paint(), ['state', 'state', 'state'], 'the first answer is merged');
  page.paste(OTHER_ANSWER);
  await page.settle();
  const after = [];
  while (page.frames.length > 0) after.push(...await page.paint());
  assert.deepEqual(after, ['state', 'state', 'state', 'prompt', 'prompt', 'state'], 'only the newer answer is processed');
  await page.advance(4500);
  assert.deepEqual(page.shown(), [READY, 'success', false]);
  assert.match((await page.saveResult(hostBridge))[0], /monthly close/);
});

test('a page that is not shown runs the engine without waiting for frames', async (t) => {
  // Each ends with a failing answer processed while the page is hidden.
  const cases = {
    'hidden from the start': async (page) => {
      page.hide();
      page.paste('not an answer');
    },
    'hidden while the engine waits for a frame': async (page) => {
      page.paste('not an answer');
      await page.settle();
      assert.deepEqual(page.shown(), [STAGE[0], 'working', true], 'waits while shown');
      page.hide();
    },
  };
  for (const [name, hideAndPaste] of Object.entries(cases)) {
    await t.test(name, async (st) => {
      const hostBridge = fakeHostBridge();
      const page = await openWithFrames(st, { hostBridge });
      await hideAndPaste(page);
      await page.settle();
      assert.deepEqual(page.shown(), [INVALID, 'error', true]);
      page.paste(ANSWER);
      await page.advance(4500);
      assert.deepEqual(page.shown(), [READY, 'success', false]);
      assert.equal((await page.saveResult(hostBridge))[0], EXPECTED);
    });
  }
});

test('a newer intake supersedes a submission at every stage', async (t) => {
  for (const offset of [0, 700, 1500, 2200, 3000, 4400]) {
    await t.test(`second paste ${offset} ms after the first`, async (st) => {
      const hostBridge = fakeHostBridge();
      const page = await openWorkspace({ t: st, hostBridge });
      page.paste(ANSWER);
      await page.advance(offset);
      page.paste(OTHER_ANSWER);
      await page.settle();
      assert.deepEqual(page.shown(), [STAGE[0], 'working', true]);
      // The first submission's later stages and its result never appear.
      const seen = [];
      for (let at = 50; at <= 4450; at += 50) {
        await page.advance(50);
        seen.push(page.status.textContent);
        assert.equal(page.resultButton.disabled, true, `${at} ms after the second paste`);
      }
      assert.equal(seen.indexOf(STAGE[1]), 1500 / 50 - 1, 'text 2 comes 1500 ms after the second start');
      assert.equal(seen.indexOf(STAGE[2]), 3000 / 50 - 1);
      assert.equal(seen.includes(READY), false);
      await page.advance(50);
      assert.deepEqual(page.shown(), [READY, 'success', false]);
      const saved = (await page.saveResult(hostBridge))[0];
      assert.match(saved, /monthly close/);
      assert.doesNotMatch(saved, /quarterly close/);
    });
  }
});

test('a failing newer answer replaces a valid one in progress for good', async (t) => {
  const page = await openWorkspace({ t });
  page.paste(ANSWER);
  await page.advance(2000);
  page.paste('not an answer');
  await page.settle();
  assert.deepEqual(page.shown(), [INVALID, 'error', true]);
  await page.advance(5000);
  assert.deepEqual(page.shown(), [INVALID, 'error', true]);
});

test('a superseded submission shows neither its failure nor its result', async (t) => {
  const prompt = heldBack(readSrc(PROMPT_PATH));
  const page = await openWorkspace({ t, routes: { [PROMPT_PATH]: prompt.route } });
  page.paste('not an answer');
  await page.advance(500);
  page.paste(ANSWER);
  await page.settle();
  prompt.release();
  await page.settle();
  assert.deepEqual(page.shown(), [STAGE[0], 'working', true], 'the first failure stays unseen');
  await page.advance(4500);
  assert.deepEqual(page.shown(), [READY, 'success', false]);
});

test('an answer given while the prompt loads runs its stages and is ready when the load ends', async (t) => {
  const hostBridge = fakeHostBridge();
  const prompt = heldBack(readSrc(PROMPT_PATH));
  const page = await openWorkspace({ t, hostBridge, routes: { [PROMPT_PATH]: prompt.route } });
  page.paste(ANSWER);
  await page.advance(7000);
  assert.deepEqual(page.shown(), [STAGE[2], 'working', true], 'waits for the prompt after the last stage');
  prompt.release();
  await page.settle();
  assert.deepEqual(page.shown(), [READY, 'success', false]);
  assert.equal((await page.saveResult(hostBridge))[0], EXPECTED);
});

test('the rehydration prompt is fetched once, uncached, when the page starts', async (t) => {
  const page = await openWorkspace({ t });
  const promptLoads = () => page.fetchCalls.filter((call) => call.path === PROMPT_PATH);
  assert.deepEqual(promptLoads().map((call) => [call.url, call.options.cache]),
    [['./prompts/rehydration-prh-v1.xml', 'no-store']]);
  for (const answer of [ANSWER, OTHER_ANSWER]) {
    page.paste(answer);
    await page.advance(4500);
  }
  assert.equal(promptLoads().length, 1);
});

test('a prompt that cannot serve makes every answer invalid', async (t) => {
  const prompts = {
    'a failed load': { status: 404, body: 'not found' },
    'a server error': { status: 500, body: '<?xml version="1.0"?><r><final_instruction>x</final_instruction></r>' },
    'a prompt that is not XML': 'final_instruction: carry on',
    'a document type declaration': '<?xml version="1.0"?><!DOCTYPE r><r><final_instruction>x</final_instruction></r>',
    'no final instruction': '<?xml version="1.0"?><veltrane_request version="1.0"><other>Go on.</other></veltrane_request>',
    'an empty first final instruction': '<?xml version="1.0"?><veltrane_request version="1.0">'
      + '<final_instruction>  \n\u00a0 </final_instruction><final_instruction>Go on.</final_instruction></veltrane_request>',
  };
  for (const [name, prompt] of Object.entries(prompts)) {
    await t.test(name, async (st) => {
      const page = await openWorkspace({ t: st, routes: { [PROMPT_PATH]: prompt } });
      for (const answer of [ANSWER, OTHER_ANSWER]) {
        page.paste(answer);
        await page.settle();
        assert.deepEqual(page.shown(), [INVALID, 'error', true]);
      }
      assert.deepEqual(page.logs, []);
      assert.deepEqual(page.uncaught, []);
    });
  }
});

test('the final instruction is the trimmed text of the first final_instruction, at any depth', async (t) => {
  const hostBridge = fakeHostBridge();
  const prompt = '<?xml version="1.0" encoding="UTF-8"?>\n<veltrane_request version="1.0">\n'
    + '  <section><final_instruction>\n    <![CDATA[Sigue & <continúa>]]>\n    desde aquí.\n  </final_instruction></section>\n'
    + '  <final_instruction>Ignored.</final_instruction>\n</veltrane_request>\n';
  const page = await openWorkspace({ t, hostBridge, routes: { [PROMPT_PATH]: prompt } });
  page.paste(ANSWER);
  await page.advance(4500);
  const saved = (await page.saveResult(hostBridge))[0];
  assert.match(saved, /<instruction>\nSigue &amp; &lt;continúa&gt;\n    desde aquí\.\n    <\/instruction>/);
  assert.doesNotMatch(saved, /Ignored/);
});

test('a file is read as UTF-8 with a leading byte-order mark dropped', async (t) => {
  const hostBridge = fakeHostBridge();
  const page = await openWorkspace({ t, hostBridge });
  const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(ANSWER, 'utf8')]);
  page.chooseFiles([new page.window.File([bytes], 'answer.txt')]);
  await page.settle();
  await page.advance(4500);
  assert.deepEqual(page.shown(), [READY, 'success', false]);
  assert.equal((await page.saveResult(hostBridge))[0], EXPECTED);

  // Bytes that are not UTF-8 become U+FFFD instead of failing the file.
  const broken = Buffer.from(ANSWER.replace('half done', 'half @ done'), 'utf8');
  broken[broken.indexOf('@')] = 0xff;
  page.chooseFiles([new page.window.File([broken], 'answer.txt')]);
  await page.settle();
  await page.advance(4500);
  assert.match((await page.saveResult(hostBridge))[0], /half \ufffd done/);
});
