'use strict';
// The merge of two state documents, its layout and text order, and the published engine object.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/dom');

const { window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js'] });
const core = window.Veltrane2Core;
const codec = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
const engine = core.createComparativeEngine({ validateXml: codec.validateXml });

const DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>';
const state = (inner) => `<veltrane_state>${inner}</veltrane_state>`;
const regressions = (...items) =>
  `<regressions_to_avoid>${items.map((item) => `<regression>${item}</regression>`).join('')}</regressions_to_avoid>`;
const lines = (text) => text.split('\n');
// Values made in the window carry its own prototypes; compare their plain form.
const plain = (value) => JSON.parse(JSON.stringify(value));

test('Veltrane2Core is frozen with its eight members in order', () => {
  assert.ok(Object.isFrozen(core));
  assert.deepEqual(Object.keys(core), ['COMPARATIVE_ENGINE_VERSION', 'TOP_LEVEL_ORDER',
    'createComparativeEngine', 'reorder', 'MARKUP_LIMITS', 'createBrowserXmlCodec', 'isMarkupLimitError',
    'createXmlBuilder']);
  assert.equal(core.COMPARATIVE_ENGINE_VERSION, '2.0');
  assert.ok(Object.isFrozen(core.TOP_LEVEL_ORDER));
  assert.deepEqual([...core.TOP_LEVEL_ORDER], ['work_identity', 'current_objective', 'current_state',
    'active_decisions', 'decision_rationale', 'active_constraints', 'relevant_completed_work',
    'known_results', 'open_items', 'regressions_to_avoid', 'immediate_next_step', 'critical_references']);
});

test('without a window the bundle publishes on the global object of its context', () => {
  const vm = require('node:vm');
  const context = vm.createContext({});
  vm.runInContext(require('../support/dom').readSrc('js/veltrane-core.bundle.js'), context);
  assert.deepEqual(Object.keys(context.Veltrane2Core), Object.keys(core));
});

test('an engine needs a validator, tested at creation', () => {
  for (const options of [undefined, {}, { validateXml: 'yes' }, { validateXml: {} }]) {
    assert.throws(() => core.createComparativeEngine(options), (error) =>
      error.constructor === window.TypeError && error.message === 'Comparative Engine requires validateXml');
  }
  const made = core.createComparativeEngine({ validateXml() {} });
  assert.ok(Object.isFrozen(made));
  assert.deepEqual(Object.keys(made), ['merge']);
});

test('the worked example: one conflict and eleven lines', () => {
  const a = state(`<work_identity>X</work_identity>${regressions('b', 'a')}`);
  const b = state(`<work_identity>Y</work_identity><open_items/>${regressions('a')}`);
  const result = engine.merge(a, b);
  assert.ok(Object.isFrozen(result) && Object.isFrozen(result.conflicts) && Object.isFrozen(result.conflicts[0]));
  assert.deepEqual(Object.keys(result), ['conflicts', 'stateXml']);
  assert.deepEqual(plain(result.conflicts.map((c) => Object.entries(c))), [[['kind', 'distinct-content'], ['section', 'work_identity']]]);
  assert.deepEqual(lines(result.stateXml), [
    DECLARATION,
    '<veltrane_state>',
    '  <work_identity>',
    'X',
    'Y',
    '  </work_identity>',
    '  <regressions_to_avoid>',
    '<regression>a</regression>',
    '<regression>b</regression>',
    '  </regressions_to_avoid>',
    '</veltrane_state>',
  ]);
});

test('swapping A and B gives the same document and the same conflicts', () => {
  const a = state(`<open_items>one</open_items><known_results>k</known_results>${regressions('z', 'y')}<current_state>s1</current_state>`);
  const b = state(`<current_state>s2</current_state><open_items>one</open_items><critical_references>r</critical_references>${regressions('x')}`);
  const forward = engine.merge(a, b);
  const backward = engine.merge(b, a);
  assert.equal(forward.stateXml, backward.stateXml);
  assert.deepEqual(forward.conflicts, backward.conflicts);
  assert.deepEqual(plain(forward.conflicts.map((c) => c.section)), ['current_state']);
});

test('merging a document with itself writes each section once and no conflicts', () => {
  const a = state(`<open_items>o</open_items><work_identity>w</work_identity>${regressions('b', 'a', 'b')}`);
  const result = engine.merge(a, a);
  assert.equal(result.conflicts.length, 0);
  assert.deepEqual(lines(result.stateXml).slice(2, -1), ['  <work_identity>', 'w', '  </work_identity>',
    '  <open_items>', 'o', '  </open_items>',
    '  <regressions_to_avoid>', '<regression>a</regression>', '<regression>b</regression>', '  </regressions_to_avoid>']);
});

test('sections written in TOP_LEVEL_ORDER whatever the input order', () => {
  const names = [...core.TOP_LEVEL_ORDER].reverse();
  const a = state(names.map((name) => name === 'regressions_to_avoid' ? regressions('r') : `<${name}>${name}</${name}>`).join(''));
  const written = lines(engine.merge(a, a).stateXml).filter((line) => /^ {2}<[a-z_]+>$/.test(line));
  assert.deepEqual(written, [...core.TOP_LEVEL_ORDER].map((name) => `  <${name}>`));
});

const sectionCases = [
  ['a section in one document only is taken without conflict', '<open_items>x</open_items>', '',
    ['  <open_items>', 'x', '  </open_items>'], []],
  ['an empty-element section against content is no conflict', '<open_items/>', '<open_items>x</open_items>',
    ['  <open_items>', 'x', '  </open_items>'], []],
  ['empty in both is left out', '<open_items></open_items>', '<open_items/>', [], []],
  ['white space differences are two variants', '<open_items>a\n</open_items>', '<open_items>a\r\n</open_items>',
    ['  <open_items>', 'a', '', 'a\r', '', '  </open_items>'], ['open_items']],
  ['a single space in one document is written as its own line', '<open_items> </open_items>', '',
    ['  <open_items>', ' ', '  </open_items>'], []],
  ['regressions of white space only are left out', '<regressions_to_avoid>\n</regressions_to_avoid>', '', [], []],
  ['differing regressions never make a conflict', regressions('a'), regressions('b'),
    ['  <regressions_to_avoid>', '<regression>a</regression>', '<regression>b</regression>', '  </regressions_to_avoid>'], []],
  ['a regression in both documents is written once', regressions('a', 'a'), regressions('a'),
    ['  <regressions_to_avoid>', '<regression>a</regression>', '  </regressions_to_avoid>'], []],
  ['regressions differing in spelling are both written',
    '<regressions_to_avoid><regression/></regressions_to_avoid>',
    '<regressions_to_avoid><regression></regression></regressions_to_avoid>',
    ['  <regressions_to_avoid>', '<regression/>', '<regression></regression>', '  </regressions_to_avoid>'], []],
  ['text order: upper case before lower case', regressions('b', 'B'), regressions('a'),
    ['  <regressions_to_avoid>', '<regression>B</regression>', '<regression>a</regression>',
      '<regression>b</regression>', '  </regressions_to_avoid>'], []],
  // U+FFFF itself is not allowed in XML; U+FFFD sits in the same range above the surrogates.
  ['text order: a surrogate pair before U+E000 to U+FFFD', '<open_items>\ufffd</open_items>',
    '<open_items>\u{1F600}</open_items>', ['  <open_items>', '\u{1F600}', '\ufffd', '  </open_items>'], ['open_items']],
  ['text order: a prefix before the longer text, no locale', '<open_items>ab</open_items>', '<open_items>a</open_items>',
    ['  <open_items>', 'a', 'ab', '  </open_items>'], ['open_items']],
  ['text order: no case folding or accents by locale', '<open_items>é</open_items>', '<open_items>f</open_items>',
    ['  <open_items>', 'f', 'é', '  </open_items>'], ['open_items']],
];

for (const [label, innerA, innerB, expectedBody, conflictSections] of sectionCases) {
  test(label, () => {
    const result = engine.merge(state(innerA), state(innerB));
    assert.deepEqual(lines(result.stateXml).slice(2, -1), expectedBody);
    assert.deepEqual(plain(result.conflicts.map((c) => c.section)), conflictSections);
  });
}

test('text order: U+1F600 before U+FFFF, which only a lenient validator lets through', () => {
  const lenient = core.createComparativeEngine({ validateXml() {} });
  const result = lenient.merge(state('<open_items>\uffff</open_items>'), state('<open_items>\u{1F600}</open_items>'));
  assert.deepEqual(lines(result.stateXml).slice(3, 5), ['\u{1F600}', '\uffff']);
});

test('two documents without sections give exactly three lines', () => {
  assert.equal(engine.merge(state('\n  '), state('')).stateXml,
    `${DECLARATION}\n<veltrane_state>\n</veltrane_state>`);
});

test('the final validation sees the merged text, and its error passes through unwrapped', () => {
  const failure = new window.Error('refused by the validator');
  const seen = [];
  const picky = core.createComparativeEngine({
    validateXml(text) {
      seen.push(text);
      if (text.startsWith(DECLARATION)) throw failure;
    },
  });
  assert.throws(() => picky.merge(state('<open_items>x</open_items>'), state('')), (error) => error === failure);
  assert.equal(seen.length, 3);
  assert.equal(seen[2], `${DECLARATION}\n<veltrane_state>\n  <open_items>\nx\n  </open_items>\n</veltrane_state>`);
});

test('one engine serves many merges and keeps nothing between them', () => {
  const first = engine.merge(state('<open_items>1</open_items>'), state(''));
  engine.merge(state('<known_results>2</known_results>'), state('<known_results>3</known_results>'));
  assert.equal(engine.merge(state('<open_items>1</open_items>'), state('')).stateXml, first.stateXml);
});
