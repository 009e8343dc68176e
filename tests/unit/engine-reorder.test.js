'use strict';
// The canonical section order: whole blocks move by slot, every other character stays put.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/dom');

const { window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js'] });
const core = window.Veltrane2Core;
const { reorder } = core;

const DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>';
const CANONICAL = ['work_identity', 'current_objective', 'active_constraints', 'active_decisions',
  'relevant_completed_work', 'known_results', 'current_state', 'open_items', 'critical_references',
  'immediate_next_step', 'decision_rationale', 'regressions_to_avoid'];

// A document in the merge's own layout holding the named sections in the given order.
function merged(names) {
  const body = names.flatMap((name) => [`  <${name}>`, `${name} text`, `  </${name}>`]);
  return [DECLARATION, '<veltrane_state>', ...body, '</veltrane_state>'].join('\n');
}

const sectionOrder = (text) => [...text.matchAll(/^ {2}<([a-z_]+)>$/gm)].map((match) => match[1]);

test('unchanged: no sections, one section, sections already canonical', () => {
  for (const names of [[], ['open_items'], ['work_identity', 'active_constraints', 'open_items']]) {
    const text = merged(names);
    assert.equal(reorder(text), text);
  }
});

test('all twelve sections from the merge order come out canonical, same lines and length', () => {
  const text = merged([...core.TOP_LEVEL_ORDER]);
  const result = reorder(text);
  assert.deepEqual(sectionOrder(result), CANONICAL);
  assert.equal(result.length, text.length);
  assert.deepEqual(result.split('\n').sort(), text.split('\n').sort());
  assert.equal(reorder(result), result);
});

test('open_items, decision_rationale and work_identity', () => {
  assert.deepEqual(sectionOrder(reorder(merged(['open_items', 'decision_rationale', 'work_identity']))),
    ['work_identity', 'open_items', 'decision_rationale']);
});

test('names outside the ten keep their document order at the end', () => {
  assert.deepEqual(sectionOrder(reorder(merged(['regressions_to_avoid', 'open_items', 'decision_rationale']))),
    ['open_items', 'regressions_to_avoid', 'decision_rationale']);
});

test('gaps stay by slot, whatever they hold', () => {
  const text = '<veltrane_state>P<open_items>o</open_items>G1<work_identity>w</work_identity>G2</veltrane_state>';
  assert.equal(reorder(text),
    '<veltrane_state>P<work_identity>w</work_identity>G1<open_items>o</open_items>G2</veltrane_state>');
});

const blockCases = [
  ['nested elements named like sections move with their section',
    '<r><current_state><work_identity>n</work_identity></current_state><work_identity>w</work_identity></r>',
    '<r><work_identity>w</work_identity><current_state><work_identity>n</work_identity></current_state></r>'],
  ['two blocks of one name keep their relative order',
    '<r><open_items>1</open_items><open_items>2</open_items><work_identity/></r>',
    '<r><work_identity/><open_items>1</open_items><open_items>2</open_items></r>'],
  ['empty-element blocks, comments, CDATA and a quoted ">" are read as the tokenizer reads them',
    '<r><open_items a=">"><![CDATA[</open_items>]]><!-- <x> --></open_items> <work_identity /></r>',
    '<r><work_identity /> <open_items a=">"><![CDATA[</open_items>]]><!-- <x> --></open_items></r>'],
  ['a "]" without its "[" does not hide the ">" of a tag',
    '<r><open_items]>o</open_items><work_identity/></r>', '<r><work_identity/><open_items]>o</open_items></r>'],
  ['a ">" inside brackets does not end a tag',
    '<r><open_items [>]>o</open_items><work_identity/></r>', '<r><work_identity/><open_items [>]>o</open_items></r>'],
  ['what follows the root stays in the last gap',
    '<?xml version="1.0"?><r>\n<open_items/>\n<work_identity/>\n</r>\n<!-- tail -->',
    '<?xml version="1.0"?><r>\n<work_identity/>\n<open_items/>\n</r>\n<!-- tail -->'],
];

for (const [label, input, expected] of blockCases) {
  test(label, () => assert.equal(reorder(input), expected));
}

// Not a merged state document: handed back as it came, and the call always ends.
const notDocuments = [
  ['the empty text', ''],
  ['text without any element', 'just words < and > signs'],
  ['a root without its closing tag', '<r><open_items/><work_identity/>'],
  ['a block that never closes', '<r><open_items><work_identity/></r>'],
  ['markup without an end', '<r><open_items/><work_identity/><!-- open</r>'],
  ['a tag without an end', '<r><open_items/><work_identity'],
  ['only a closing tag', '</r>'],
];

for (const [label, input] of notDocuments) {
  test(`returns ${label} unchanged`, () => assert.equal(reorder(input), input));
}

test('a value that is not a text is returned as it is', () => {
  for (const value of [undefined, null, 7]) assert.equal(reorder(value), value);
});
