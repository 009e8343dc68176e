'use strict';
// The state document checks, seen through merge: every refusal with its exact message, in the
// order in which the checks run, and what an accepted document hands on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/dom');

const { window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js'] });
const core = window.Veltrane2Core;
const codec = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
const engine = core.createComparativeEngine({ validateXml: codec.validateXml });
// A validator that lets everything pass reaches the checks that only badly formed text can fail.
const lenient = core.createComparativeEngine({ validateXml() {} });

const PREFIX = 'Invalid veltrane_state XML: ';
const EMPTY_STATE = '<veltrane_state></veltrane_state>';
const state = (inner) => `<veltrane_state>${inner}</veltrane_state>`;

function refusal(run, message) {
  assert.throws(run, (error) => {
    assert.equal(error.constructor, window.TypeError);
    assert.equal(error.message, PREFIX + message);
    return true;
  });
}

const refused = [
  ['a blank text', ' \n\u00a0', 'Input A must be a non-empty XML string'],
  ['a value that is not a text', null, 'Input A must be a non-empty XML string'],
  ['an empty-element root', '<veltrane_state/>', 'root must be veltrane_state'],
  ['another root name', '<state><open_items/></state>', 'root must be veltrane_state'],
  ['a version attribute on the root', '<veltrane_state version="1"></veltrane_state>',
    'veltrane_state contains attributes or namespace syntax'],
  ['a default namespace on the root', '<veltrane_state xmlns="urn:v"></veltrane_state>',
    'veltrane_state contains attributes or namespace syntax'],
  ['a comment before the root', `<!-- hi -->${EMPTY_STATE}`, 'content before the root is outside the frozen schema'],
  ['a declaration then a comment before the root', `<?xml version="1.0"?><!-- c -->\n${EMPTY_STATE}`,
    'content before the root is outside the frozen schema'],
  ['another processing instruction before the root', `<?note x?>${EMPTY_STATE}`,
    'content before the root is outside the frozen schema'],
  ['a comment before the first section', state('<!-- c --><open_items/>'),
    'non-element content appears between top-level sections'],
  ['a comment between two sections', state('<open_items/><!-- c --><known_results/>'),
    'non-element content appears between top-level sections'],
  ['a word after the last section', state('<open_items/> done'),
    'non-element content appears after the final top-level section'],
  ['a root that holds only text', state('just text'),
    'non-element content appears after the final top-level section'],
  ['a CDATA section directly in the root', state('<open_items/><![CDATA[x]]>'),
    'non-element content appears after the final top-level section'],
  ['a comment after the root', `${EMPTY_STATE}\n<!-- after -->`, 'content appears after the root element'],
  ['an unknown section', state('<notes/>'), 'unknown top-level element notes'],
  ['a duplicated section', state('<open_items>a</open_items><open_items>b</open_items>'),
    'duplicate top-level element open_items'],
  ['an attribute on a section', state('<open_items status="x"/>'),
    'open_items contains attributes or namespace syntax'],
  ['a section attribute before a later duplicate', state('<open_items a="1"/><known_results/><known_results/>'),
    'open_items contains attributes or namespace syntax'],
  ['a duplicate before a later foreign section', state('<open_items/><open_items/><notes/>'),
    'duplicate top-level element open_items'],
  ['a section name followed by a non-ASCII letter', state('<open_itemsé></open_itemsé>'),
    'open_items contains attributes or namespace syntax'],
  ['an element whose name begins with a non-ASCII letter', state('<éa>x</éa>'),
    'non-element content appears after the final top-level section'],
  ['a non-ASCII element before a section', state('<éa/><open_items/>'),
    'non-element content appears between top-level sections'],
  ['only a comment among the regressions', state('<regressions_to_avoid><!-- c --></regressions_to_avoid>'),
    'non-element content appears after the final top-level section'],
  ['a plain sentence as regressions', state('<regressions_to_avoid>Do not.</regressions_to_avoid>'),
    'non-element content appears after the final top-level section'],
  ['a word between two regressions',
    state('<regressions_to_avoid><regression>a</regression> and <regression>b</regression></regressions_to_avoid>'),
    'non-element content appears between top-level sections'],
  ['an item element among the regressions', state('<regressions_to_avoid><item>a</item></regressions_to_avoid>'),
    'regressions_to_avoid contains an element other than regression'],
  ['an id on a regression', state('<regressions_to_avoid><regression id="1">a</regression></regressions_to_avoid>'),
    'regression contains attributes or namespace syntax'],
];

for (const [label, text, message] of refused) {
  test(`refuses ${label}`, () => {
    refusal(() => engine.merge(text, EMPTY_STATE), message);
  });
}

test('only the first two messages name the input, and B is named when A passes', () => {
  refusal(() => engine.merge(EMPTY_STATE, ''), 'Input B must be a non-empty XML string');
  refusal(() => engine.merge(EMPTY_STATE, '<veltrane_state/>'), 'root must be veltrane_state');
  refusal(() => engine.merge(EMPTY_STATE, '<veltrane_state>'), 'Input B failed XML validation');
});

test('A is checked first: B is not looked at when A fails', () => {
  const seen = [];
  const tracking = core.createComparativeEngine({ validateXml: (text) => seen.push(text) });
  refusal(() => tracking.merge('<veltrane_state/>', EMPTY_STATE), 'root must be veltrane_state');
  assert.deepEqual(seen, ['<veltrane_state/>']);
});

const lenientOnly = [
  ['a comment without an end inside the root', state('<open_items/><!-- open'), 'unterminated markup'],
  ['a tag without an end inside the root', '<veltrane_state><open_items', 'unterminated markup'],
  ['a tag whose bracket never closes', state('<open_items [>'), 'unterminated markup'],
  ['a CDATA section without an end', state('<open_items><![CDATA[x</open_items>'), 'unterminated markup'],
  ['the root never closed', '<veltrane_state><open_items>x</open_items>', 'missing root closing element'],
  ['a root closed only inside a section', '<veltrane_state><open_items></veltrane_state>',
    'missing root closing element'],
  ['no element at all', 'words only', 'root must be veltrane_state'],
  ['a root tag without an end', '<veltrane_state', 'root must be veltrane_state'],
];

for (const [label, text, message] of lenientOnly) {
  test(`with a lenient validator, refuses ${label}`, () => {
    refusal(() => lenient.merge(text, EMPTY_STATE), message);
  });
}

// What passes the checks, and the raw inner text that reaches the merged document.
const acceptedSections = [
  ['a line end between the root name and ">"', '<veltrane_state\n><open_items>x</open_items></veltrane_state>',
    'x'],
  ['a declaration, a line end and the root', `<?xml version="1.0" encoding="UTF-8"?>\n${state('<open_items>x</open_items>')}`,
    'x'],
  ['a leading style sheet instruction as declaration', `<?xml-stylesheet href="a.css"?>\n${state('<open_items>x</open_items>')}`,
    'x'],
  ['references, CDATA, comments and instructions kept exactly',
    state('<open_items>\n  &amp; &#65; <![CDATA[<b>]]> <!-- c --> <?pi d?>\n</open_items>'),
    '\n  &amp; &#65; <![CDATA[<b>]]> <!-- c --> <?pi d?>\n'],
  ['nested markup with attributes and namespaces', state('<open_items><x:a xmlns:x="urn:x" k=">"/></open_items>'),
    '<x:a xmlns:x="urn:x" k=">"/>'],
  ['a nested element named like a section', state('<current_state><work_identity>n</work_identity></current_state>'),
    '<work_identity>n</work_identity>'],
];

for (const [label, text, expected] of acceptedSections) {
  test(`accepts ${label}`, () => {
    const merged = engine.merge(text, EMPTY_STATE).stateXml.split('\n');
    assert.equal(merged.slice(3, -2).join('\n'), expected);
  });
}

test('a comment sharing characters with its opening "<!--" does not end early', () => {
  const text = state('<open_items><!--></open_items>--></open_items>');
  assert.equal(lenient.merge(text, EMPTY_STATE).stateXml.split('\n')[3], '<!--></open_items>-->');
});

test('empty sections in every written form are accepted and enter nothing', () => {
  for (const inner of ['<open_items/>', '<open_items />', '<open_items\n/>', '<open_items></open_items>']) {
    const result = engine.merge(state(inner), EMPTY_STATE);
    assert.equal(result.stateXml, '<?xml version="1.0" encoding="UTF-8"?>\n<veltrane_state>\n</veltrane_state>');
  }
});

test('regressions of white space only give no items; three spellings are three items', () => {
  assert.equal(engine.merge(state('<regressions_to_avoid>\n  </regressions_to_avoid>'), EMPTY_STATE).stateXml
    .includes('regressions_to_avoid'), false);
  const items = '<regression/><regression></regression><regression ></regression>';
  const lines = engine.merge(state(`<regressions_to_avoid>${items}</regressions_to_avoid>`), EMPTY_STATE)
    .stateXml.split('\n');
  assert.deepEqual(lines.slice(3, -2), ['<regression ></regression>', '<regression/>', '<regression></regression>']);
});
