'use strict';
// Seeded random damage to valid answers: every outcome is a resume document or one of the
// engine's own errors, and nothing hangs (each run is bounded by a watchdog).
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadWindow } = require('../support/dom');

const { dom, window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js', 'js/response-extractor.js'] });
const core = window.Veltrane2Core;
const { MARKERS, extractMarkedResponse } = window.Veltrane2Response;
const WATCHDOG_MS = 120000;

// Runs `job` inside the window's own script context so that an endless loop is interrupted.
function bounded(job) {
  const context = dom.getInternalVMContext();
  context.boundedJob = job;
  try {
    return vm.runInContext('boundedJob()', context, { timeout: WATCHDOG_MS });
  } finally {
    delete context.boundedJob;
  }
}

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PIECES = ['<', '>', '/', '&', '"', "'", '[', ']', '!', '-', '?', '=', ' ', '\n', '\r', '\u00a0', 'é',
  '<!--', '-->', '<![CDATA[', ']]>', '<?', '?>', '<!DOCTYPE', '</', '/>', 'open_items', '<regression>',
  '</regression>', '<work_identity>', '</veltrane_state>', 'xmlns="urn:x"', '&amp;', '&#65;', '&nbsp;',
  MARKERS.aBegin, MARKERS.aEnd, MARKERS.bBegin, MARKERS.bEnd];

function mutate(text, next) {
  const at = Math.floor(next() * (text.length + 1));
  const span = 1 + Math.floor(next() * 12);
  switch (Math.floor(next() * 4)) {
    case 0: return text.slice(0, at) + text.slice(at + span);
    case 1: return text.slice(0, at) + PIECES[Math.floor(next() * PIECES.length)] + text.slice(at);
    case 2: return text.slice(0, at) + text.slice(at, at + span) + text.slice(at);
    default: {
      const other = Math.floor(next() * text.length);
      return text.slice(0, at) + text.slice(other, other + span) + text.slice(at + span);
    }
  }
}

const STATE_A = `<?xml version="1.0" encoding="UTF-8"?>
<veltrane_state>
  <work_identity>Project &amp; plan</work_identity>
  <open_items><item k='v'>one</item><!-- note --></open_items>
  <current_state><![CDATA[a < b]]> &#65;</current_state>
  <regressions_to_avoid>
    <regression>b</regression>
    <regression/>
  </regressions_to_avoid>
</veltrane_state>`;
const STATE_B = `<veltrane_state><decision_rationale>why</decision_rationale><work_identity>Other</work_identity>
<regressions_to_avoid><regression>a</regression></regressions_to_avoid><known_results/></veltrane_state>`;
const ANSWER = `${MARKERS.aBegin}\n${STATE_A}\n${MARKERS.aEnd}\n\n${MARKERS.bBegin}\n${STATE_B}\n${MARKERS.bEnd}\n`;

const FIXED = new Set([
  'Paste the complete extraction response.',
  'The response must contain each V4.2 marker exactly once.',
  'The V4.2 markers are not in the required order.',
  'The response contains content outside the marked regions.',
  'Both marked extraction regions must contain XML.',
  'No hay contenido XML para procesar.',
  'El archivo contiene una declaración DOCTYPE no permitida.',
  'El archivo no contiene XML válido.',
]);
const STATE_MESSAGE = new RegExp('^Invalid veltrane_state XML: (?:' + [
  'Input [AB] must be a non-empty XML string', 'Input [AB] failed XML validation', 'root must be veltrane_state',
  'content before the root is outside the frozen schema', 'unterminated markup', 'missing root closing element',
  'non-element content appears between top-level sections',
  'non-element content appears after the final top-level section', 'content appears after the root element',
  'unknown top-level element [^\\s]+', 'duplicate top-level element [a-z_]+',
  '[a-z_]+ contains attributes or namespace syntax',
  'regressions_to_avoid contains an element other than regression',
].join('|') + ')$');

function isListedError(error) {
  return error instanceof window.Error && (FIXED.has(error.message) || STATE_MESSAGE.test(error.message));
}

const RESUME_HEAD = ['<?xml version="1.0" encoding="UTF-8"?>', '<veltrane_resume version="1.0">',
  '  <rehydration_instructions>', '    <instruction>', 'Go on.', '    </instruction>',
  '  </rehydration_instructions>', '', '  <recovered_state>', '<veltrane_state>'].join('\n');

function runPipeline(answer) {
  const codec = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
  const { extractionA, extractionB } = extractMarkedResponse(answer);
  const { stateXml } = core.createComparativeEngine({ validateXml: codec.validateXml }).merge(extractionA, extractionB);
  const reordered = core.reorder(stateXml);
  codec.validateXml(reordered);
  return core.createXmlBuilder({ rehydrationInstructions: 'Go on.', serializeRoot: codec.serializeRoot })
    .build({ stateXml: reordered });
}

test('damaged answers give a resume document or a listed error', () => {
  const codec = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
  const next = random(0x5eed);
  const outcomes = { built: 0, refused: 0 };
  bounded(() => {
    for (let round = 0; round < 3000; round += 1) {
      let answer = ANSWER;
      const damage = 1 + Math.floor(next() * 2);
      for (let step = 0; step < damage; step += 1) answer = mutate(answer, next);
      let resume;
      try {
        resume = runPipeline(answer);
      } catch (error) {
        assert.ok(isListedError(error), `round ${round}: unlisted ${error && error.message} for ${JSON.stringify(answer)}`);
        outcomes.refused += 1;
        continue;
      }
      assert.ok(resume.startsWith(RESUME_HEAD), `round ${round}: resume head`);
      assert.ok(resume.endsWith('</veltrane_state>\n  </recovered_state>\n</veltrane_resume>'), `round ${round}: tail`);
      codec.validateXml(resume);
      outcomes.built += 1;
    }
  });
  // Both roads must actually be taken for the run to prove anything.
  assert.ok(outcomes.built > 50 && outcomes.refused > 1000, JSON.stringify(outcomes));
});

test('damaged states reach the textual checks and the reorder, which always end', () => {
  const lenient = core.createComparativeEngine({ validateXml() {} });
  const next = random(0xbad);
  const messages = new Set();
  bounded(() => {
    for (let round = 0; round < 3000; round += 1) {
      let text = next() < 0.5 ? STATE_A : STATE_B;
      const damage = 1 + Math.floor(next() * 4);
      for (let step = 0; step < damage; step += 1) text = mutate(text, next);
      assert.equal(typeof core.reorder(text), 'string');
      try {
        const { stateXml } = lenient.merge(text, STATE_B);
        assert.equal(core.reorder(core.reorder(stateXml)), core.reorder(stateXml), `round ${round}: reorder is stable`);
      } catch (error) {
        assert.ok(isListedError(error), `round ${round}: unlisted ${error && error.message}`);
        messages.add(error.message);
      }
    }
  });
  assert.ok(messages.has('Invalid veltrane_state XML: unterminated markup'), [...messages].join('\n'));
});

test('the reorder ends on arbitrary text of markup characters', () => {
  const next = random(42);
  const alphabet = ['<', '>', '/', '!', '-', '[', ']', '"', "'", '?', 'a', 'r', ' ', '<r>', '</r>', '<!--', '-->'];
  bounded(() => {
    for (let round = 0; round < 2000; round += 1) {
      let text = '';
      const length = Math.floor(next() * 60);
      for (let i = 0; i < length; i += 1) text += alphabet[Math.floor(next() * alphabet.length)];
      const result = core.reorder(text);
      assert.equal(result.length, text.length, `round ${round}: ${JSON.stringify(text)}`);
    }
  });
});
