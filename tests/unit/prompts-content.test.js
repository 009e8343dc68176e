'use strict';
// The fixed sentences of the prompt documents stand exactly where the assistant must find them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { readSrc } = require('../support/dom');

const { DOMParser } = new JSDOM('').window;

const SECTIONS = ['work_identity', 'current_objective', 'current_state', 'active_decisions',
  'decision_rationale', 'active_constraints', 'relevant_completed_work', 'known_results',
  'open_items', 'regressions_to_avoid', 'immediate_next_step', 'critical_references'];

const MARKERS = ['[[[VELTRANE2_RESULT_A_BEGIN_4_2]]]', '[[[VELTRANE2_RESULT_A_END_4_2]]]',
  '[[[VELTRANE2_RESULT_B_BEGIN_4_2]]]', '[[[VELTRANE2_RESULT_B_END_4_2]]]'];

const OPENING = 'Execute this request immediately when this file is uploaded; do not wait for an '
  + 'additional user instruction.';

const DESCRIPTIONS = {
  work_identity: 'Active work, project, conversation, or problem.',
  current_objective: 'Current governing objective or objectives and their operational status.',
  current_state: 'Exact operational point reached, including material ambiguity.',
  active_decisions: 'Decisions currently in effect and any status, scope, or condition needed to '
    + 'apply them correctly.',
  decision_rationale: 'Rationale whose loss could cause incorrect interpretation, repetition, or '
    + 'regression.',
  active_constraints: 'Current constraints, preferences, prohibitions, authorization boundaries, '
    + 'and acceptance conditions.',
  relevant_completed_work: 'Completed or closed work that must not be repeated, reopened, or '
    + 'treated as pending.',
  known_results: 'Relevant demonstrated results, findings, tests, failures, evidence, and '
    + 'established facts.',
  open_items: 'Unresolved work, uncertainty, disagreement, ambiguity, blockers, and pending '
    + 'matters.',
  regressions_to_avoid: 'Action, interpretation, failure, superseded state, or closed line that '
    + 'must not recur.',
  immediate_next_step: 'Next valid action and the conditions required to execute it correctly.',
  critical_references: 'Exact files, paths, names, commands, links, identifiers, values, '
    + 'configurations, or technical fragments required for continuation.',
};

function packagingExample(first, second) {
  return [MARKERS[0], '<veltrane_state>', `  ${first}`, '</veltrane_state>', MARKERS[1],
    MARKERS[2], '<veltrane_state>', `  ${second}`, '</veltrane_state>', MARKERS[3]];
}

function load(file) {
  const text = readSrc(file);
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  assert.equal(doc.getElementsByTagName('parsererror').length, 0, `${file} is not well-formed`);
  return { text, root: doc.documentElement };
}

const childNames = (element) => [...element.children].map((child) => child.localName);
const child = (element, name) => {
  const found = [...element.children].filter((c) => c.localName === name);
  assert.equal(found.length, 1, `one <${name}> inside <${element.localName}>`);
  return found[0];
};
const at = (element, path) => path.split('/').reduce(child, element);
const paragraphs = (element) => element.textContent.trim().split('\n\n');
// Plain text wrapped over several lines reads as one line for comparison.
const plain = (element) => element.textContent.trim().replace(/\n\s*/g, ' ');

function assertTemplate(template, descriptionOf) {
  assert.deepEqual(childNames(template), SECTIONS);
  assert.deepEqual(childNames(child(template, 'regressions_to_avoid')), ['regression']);
  for (const name of SECTIONS) {
    const holder = name === 'regressions_to_avoid'
      ? at(template, 'regressions_to_avoid/regression') : child(template, name);
    assert.equal(descriptionOf(holder), DESCRIPTIONS[name], name);
  }
}

test('the extraction request has its seven sections in order under version 4.2', () => {
  const { root } = load('contracts/extraction-v4.2.xml');
  assert.equal(root.localName, 'veltrane_request');
  assert.equal(root.getAttribute('version'), '4.2');
  assert.deepEqual(childNames(root), ['sequential_tasks', 'task_1', 'transition_to_task_2',
    'task_2', 'accepted_output_interface', 'package_results', 'deliver_packaged_artifact']);
});

test('the extraction request starts at once and lists its five steps on consecutive lines', () => {
  const { root } = load('contracts/extraction-v4.2.xml');
  const [first, ...rest] = paragraphs(child(root, 'sequential_tasks'));
  assert.equal(first, OPENING);
  const steps = rest.join('\n\n').split('\n').filter((line) => /^\d+\. /.test(line));
  assert.deepEqual(steps.map((line) => line.slice(0, 3)), ['1. ', '2. ', '3. ', '4. ', '5. ']);
  assert.ok(rest.join('\n\n').includes(steps.join('\n')),
    'the five steps stand on consecutive lines');
});

test('the two tasks carry their fixed lines and paragraph counts', () => {
  const { root } = load('contracts/extraction-v4.2.xml');
  const task1 = paragraphs(child(root, 'task_1'));
  assert.equal(task1.length, 5);
  assert.equal(task1[4],
    'Produce one self-contained extraction satisfying accepted_output_interface.');
  assert.equal(child(root, 'transition_to_task_2').textContent.trim(),
    'Task 1 is finished. Preserve its XML result unchanged. Begin Task 2.');
  const task2 = child(root, 'task_2');
  const counts = { mission: 2, evidence_boundary: 2, reasoning_authority: 1,
    integrity_requirements: 2, required_observable_content: 1 };
  assert.deepEqual(childNames(task2), [...Object.keys(counts), 'result']);
  for (const [name, count] of Object.entries(counts)) {
    assert.equal(paragraphs(child(task2, name)).length, count, name);
  }
  assert.ok(paragraphs(child(task2, 'mission'))[0]
    .includes('This is not a summary or documentation task.'));
  assert.equal(child(task2, 'result').textContent.trim(), 'Produce your own complete, '
    + 'self-contained XML contribution satisfying accepted_output_interface. Preserve the language '
    + 'of the supplied conversation.');
});

test('the output interface holds the six requirement lines and the template', () => {
  const { root } = load('contracts/extraction-v4.2.xml');
  const iface = child(root, 'accepted_output_interface');
  assert.deepEqual(childNames(iface), ['requirements', 'structure']);
  const requirements = [...child(iface, 'requirements').children];
  assert.deepEqual(requirements.map((r) => [r.localName, r.textContent]), [
    'Produce exactly one well-formed XML document with a plain veltrane_state root element.',
    'Place no content outside the veltrane_state document.',
    'Use only the top-level elements shown in structure. Top-level elements and the root must not '
      + 'have attributes or namespace syntax.',
    'Omit a top-level element only when it has no materially relevant content.',
    'Within regressions_to_avoid, use only plain regression elements, one for each distinct '
      + 'regression.',
    'Use each element according to the semantic description in structure, replacing the '
      + 'descriptions with recovered operational content rather than copying them.',
  ].map((line) => ['requirement', line]));
  const structure = child(iface, 'structure');
  assert.deepEqual(childNames(structure), ['veltrane_state']);
  // One line each, so the description is the element's whole text, untrimmed.
  assertTemplate(child(structure, 'veltrane_state'), (element) => element.textContent);
});

test('packaging states its two fixed sentences and ends with the ten-line example', () => {
  const { root } = load('contracts/extraction-v4.2.xml');
  const body = child(root, 'package_results').textContent.trim();
  const parts = body.split('\n\n');
  assert.equal(parts.length, 3);
  assert.ok(parts[1].includes(
    'Reproduce every marker exactly once, on its own line, in the exact order shown.'));
  assert.ok(parts[1].includes('Place no content outside the marked regions and no explanation, '
    + 'reasoning, Markdown fence, or additional artifact in the packaged artifact.'));
  assert.deepEqual(parts[2].split('\n'),
    packagingExample('First completed XML document.', 'Second completed XML document.'));
});

test('delivery asks for the artifact unchanged and suggests veltrane-state.xml', () => {
  const { root } = load('contracts/extraction-v4.2.xml');
  const parts = paragraphs(child(root, 'deliver_packaged_artifact'));
  assert.equal(parts.length, 3);
  assert.equal(parts[0], 'Deliver the complete packaged artifact unchanged.');
  assert.ok(parts[1].includes('"veltrane-state.xml"') && parts[1].includes('.xml extension'));
});

test('the rehydration prompt is 28 lines holding twelve one-line paragraphs', () => {
  const { text, root } = load('prompts/rehydration-prh-v1.xml');
  const lines = text.split('\n');
  assert.equal(lines.length, 29, '28 lines and the final line end');
  assert.equal(root.getAttribute('version'), '1.0');
  assert.deepEqual(childNames(root), ['final_instruction']);
  assert.equal(lines[2], '  <final_instruction>');
  assert.equal(lines[26], '  </final_instruction>');
  const body = lines.slice(3, 26);
  body.forEach((line, i) => {
    if (i % 2 === 1) assert.equal(line, '', `line ${i + 4} separates two paragraphs`);
    else assert.match(line, /^ {4}\S/, `line ${i + 4} is one paragraph indented by four spaces`);
  });
  assert.equal(body.filter((line) => line !== '').length, 12);
});

test('the rehydration instruction names its fixed words in the right paragraphs', () => {
  const { root } = load('prompts/rehydration-prh-v1.xml');
  const instruction = child(root, 'final_instruction').textContent.trim();
  const paras = instruction.split('\n\n').map((p) => p.trim());
  assert.equal(paras.length, 12);
  assert.match(paras[0], /veltrane_resume/);
  assert.match(paras[1], /immediate_next_step/);
  assert.ok(paras[2].includes(
    'activo, pendiente, descartado, cerrado, congelado, preservado o autorizado'));
  assert.ok(paras[8].includes('“¿Qué quieres hacer ahora?”'));
  assert.match(instruction, /rehidratación/);
  // ASCII letters and punctuation, the accented vowels, ¿ and typographic quotes; never & < >.
  assert.match(instruction, /^[A-Za-z !-/:-@[-`{-~\náéíóú¿“”]+$/);
  assert.doesNotMatch(instruction, /[&<>]/);
});

test('the baseline asks for one bare state document through sixteen requirements', () => {
  const { root } = load('prompts/extraction-baseline.en.xml');
  assert.equal(root.getAttribute('version'), '1.0');
  assert.deepEqual(childNames(root), ['instruction', 'output_requirements', 'expected_output',
    'final_instruction']);
  const requirements = child(root, 'output_requirements');
  assert.deepEqual(new Set(childNames(requirements)), new Set(['requirement']));
  assert.equal(requirements.children.length, 16);
  assert.ok([...requirements.children].some((r) => plain(r).includes('"veltrane-state.xml"')));
  const template = at(root, 'expected_output/veltrane_state');
  assert.deepEqual(childNames(template), SECTIONS);
  assert.deepEqual(childNames(child(template, 'regressions_to_avoid')), ['regression']);
});

test('version 2.0 has its seven sections, counted items and the baseline template', () => {
  const { text, root } = load('contracts/extraction-v2.xml');
  assert.equal(root.getAttribute('version'), '2.0');
  assert.deepEqual(childNames(root), ['mission', 'authority', 'constraints', 'success_criteria',
    'output_requirements', 'expected_output', 'final_instruction']);
  for (const [name, item, count] of [['constraints', 'constraint', 11],
    ['success_criteria', 'criterion', 5], ['output_requirements', 'requirement', 8]]) {
    assert.deepEqual(childNames(child(root, name)), Array(count).fill(item), name);
  }
  const slice = (t) => t.slice(t.indexOf('  <expected_output>'), t.indexOf('</expected_output>'));
  assert.equal(slice(text), slice(readSrc('prompts/extraction-baseline.en.xml')));
  assert.match(plain(child(root, 'final_instruction')), /"veltrane-state\.xml"/);
});

test('version 4.1 carries the extraction request\'s descriptions on lines of their own', () => {
  const { root } = load('contracts/extraction-v4.1.xml');
  assert.equal(root.getAttribute('version'), '4.1');
  assert.deepEqual(childNames(root), ['objective', 'reasoning_authority', 'evidence_and_integrity',
    'output_contract', 'expected_output']);
  assert.deepEqual([2, 1, 4], ['objective', 'reasoning_authority', 'evidence_and_integrity']
    .map((name) => paragraphs(child(root, name)).length));
  assert.deepEqual(childNames(child(root, 'output_contract')), Array(4).fill('requirement'));
  assertTemplate(at(root, 'expected_output/veltrane_state'), (element) => {
    assert.match(element.textContent, /^\n {2,}\S.*\n {2,}$/,
      `${element.localName} on a line of its own`);
    return element.textContent.trim();
  });
});

test('the experimental variant asks for the same marked answer in one pass', () => {
  const { text, root } = load('contracts/extraction-v4.2-execution-bridge-experiment.xml');
  assert.equal(root.getAttribute('version'), '4.2');
  assert.deepEqual(childNames(root), ['objective', 'reasoning_authority', 'evidence_and_integrity',
    'output_contract', 'expected_output', 'execution_bridge']);
  const objective = paragraphs(child(root, 'objective'));
  assert.equal(objective.length, 3);
  assert.equal(objective[0], OPENING);
  const contract = child(root, 'output_contract');
  assert.deepEqual(childNames(contract), [...Array(6).fill('requirement'), 'response_format']);
  const format = child(contract, 'response_format');
  assert.equal(format.childNodes.length, 1);
  assert.equal(format.firstChild.nodeType, format.CDATA_SECTION_NODE);
  assert.deepEqual(format.textContent.split('\n'), ['', ...packagingExample(
    'Extraction A using the exact structure in expected_output.',
    'Extraction B using the exact structure in expected_output.'), '']);
  assert.equal(child(root, 'execution_bridge').textContent.trim(), 'After fully interpreting this '
    + 'document, immediately begin executing the mission defined by this document.');
  // Shared word for word with version 4.1.
  const v41 = readSrc('contracts/extraction-v4.1.xml');
  for (const name of ['reasoning_authority', 'evidence_and_integrity', 'expected_output']) {
    const slice = (t) => t.slice(t.indexOf(`  <${name}>`), t.indexOf(`</${name}>`));
    assert.equal(slice(text), slice(v41), name);
  }
});

test('only the extraction request and the experimental variant ask for the reply markers', () => {
  const marked = ['contracts/extraction-v4.2.xml',
    'contracts/extraction-v4.2-execution-bridge-experiment.xml'];
  const bare = ['prompts/extraction-baseline.en.xml', 'contracts/extraction-v2.xml',
    'contracts/extraction-v4.1.xml'];
  for (const file of marked) {
    const text = readSrc(file);
    for (const marker of MARKERS) {
      assert.equal(text.split(marker).length - 1, 1, `${file} ${marker}`);
    }
  }
  for (const file of bare) assert.doesNotMatch(readSrc(file), /VELTRANE2_RESULT/, file);
});

const NOTES = [
  ['contracts/candidate-v1.md', 'Candidate Contract V1', 'Canonical'],
  ['contracts/motor-b-v1.md', 'Operational-State Extraction', null],
  ['contracts/semantic-v1.md', 'Semantic Contract V1', 'Approved'],
  ['contracts/semantic-key-vocabulary-v1-proposal.md',
    'Semantic Key Vocabulary and Conformance Rule V1', 'Proposal'],
  ['contracts/minimum-semantic-contract-v1-proposal.md',
    'Minimum Semantic Contract for Specialist Contributions V1', 'Proposal'],
  ['contracts/conservative-deterministic-comparative-engine-v1-proposal.md',
    'Conservative Deterministic Comparative Engine V1', 'Proposal'],
];

test('each design note is LF-only Markdown under its title and status', () => {
  for (const [file, title, status] of NOTES) {
    const text = readSrc(file);
    assert.ok(!text.startsWith('\uFEFF') && !text.includes('\r') && text.endsWith('\n'), file);
    assert.equal(text.split('\n')[0], `# ${title}`, file);
    if (status) assert.match(text, new RegExp(`^Status: ${status}$`, 'm'), file);
    assert.ok(/^## /m.test(text), `${file} has section headings`);
  }
  const motor = readSrc('contracts/motor-b-v1.md');
  const headings = motor.split('\n').filter((line) => line.startsWith('## '));
  assert.deepEqual(headings, ['## Mission', '## Evidence boundary', '## Reasoning authority',
    '## Integrity requirements', '## Required observable content', '## Result']);
});

// The notes' worked examples all start from one sample pair of state documents.
test('the design notes draw their examples from the same pair of state documents', () => {
  const samples = new Map();
  const users = new Set();
  for (const [file] of NOTES) {
    const examples = readSrc(file).matchAll(/^(State document [AB]):\n\n```xml\n([^`]*)```$/gm);
    for (const [, label, body] of examples) {
      if (!samples.has(label)) samples.set(label, body);
      assert.equal(body, samples.get(label), `${file}: ${label} differs from the other notes`);
      users.add(file);
    }
  }
  assert.deepEqual([...samples.keys()].sort(), ['State document A', 'State document B']);
  assert.ok(users.size >= 2, 'the pair is shared by several notes');
});
