'use strict';
// Every shipped prompt document follows the request document layout, and the layout checker
// itself notices each kind of fault, naming the file and the line.
const test = require('node:test');
const assert = require('node:assert/strict');
const { readSrc } = require('../support/dom');
const { REQUEST_DOCUMENTS, checkRequestDocument } = require('../support/request-format');

const byFile = Object.fromEntries(REQUEST_DOCUMENTS.map((profile) => [profile.file, profile]));
const EXTRACTION = 'contracts/extraction-v4.2.xml';
const REHYDRATION = 'prompts/rehydration-prh-v1.xml';
const EXPERIMENT = 'contracts/extraction-v4.2-execution-bridge-experiment.xml';
const BASELINE = 'prompts/extraction-baseline.en.xml';

test('every shipped prompt document follows the request document layout', () => {
  for (const profile of REQUEST_DOCUMENTS) {
    assert.deepEqual(checkRequestDocument(readSrc(profile.file), profile), [], profile.file);
  }
});

// 1-based number of the first line that equals `exact`.
function lineOf(text, exact) {
  const index = text.split('\n').indexOf(exact);
  assert.notEqual(index, -1, `fixture line not found: ${exact}`);
  return index + 1;
}

// Replaces the first line that equals `exact` with `replacement` (which may span lines).
function swapLine(text, exact, replacement) {
  const lines = text.split('\n');
  lines[lineOf(text, exact) - 1] = replacement;
  return lines.join('\n');
}

const MUTATIONS = [
  { name: 'a tab for indentation', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => swapLine(t, '  <task_1>', '\t<task_1>'), message: 'tab character' },
  { name: 'a CRLF line end', file: EXTRACTION, line: '  <task_2>',
    mutate: (t) => swapLine(t, '  <task_2>', '  <task_2>\r'), message: 'CR line end' },
  { name: 'CRLF throughout', file: REHYDRATION, at: 1,
    mutate: (t) => t.replace(/\n/g, '\r\n'), message: 'CR line end' },
  { name: 'a byte-order mark', file: EXTRACTION, at: 1,
    mutate: (t) => `\uFEFF${t}`, message: 'starts with a byte-order mark' },
  { name: 'no final line end', file: EXTRACTION, line: '</veltrane_request>',
    mutate: (t) => t.slice(0, -1), message: 'missing final line end' },
  { name: 'two final line ends', file: BASELINE, line: '</veltrane_request>', lineOffset: 1,
    mutate: (t) => `${t}\n`, message: 'empty line after the root\'s closing tag' },
  { name: 'another declaration', file: EXTRACTION, at: 1,
    mutate: (t) => t.replace('encoding="UTF-8"', 'encoding="utf-8"'),
    message: 'line 1 must be <?xml version="1.0" encoding="UTF-8"?>' },
  { name: 'a second root attribute', file: EXTRACTION, at: 2,
    mutate: (t) => t.replace('version="4.2">', 'version="4.2" lang="en">'),
    message: 'root must carry exactly version="4.2"' },
  { name: 'another version', file: REHYDRATION, at: 2,
    mutate: (t) => t.replace('version="1.0">', 'version="1.1">'),
    message: 'root must carry exactly version="1.0"' },
  { name: 'an attribute on a section', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => swapLine(t, '  <task_1>', '  <task_1 id="one">'),
    message: 'attribute on <task_1> is not allowed' },
  { name: 'a namespace declaration', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => swapLine(t, '  <task_1>', '  <task_1 xmlns="urn:x">'),
    message: 'namespace declaration is not allowed' },
  { name: 'a comment between sections', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => swapLine(t, '  <task_1>', '  <!-- first task -->\n\n  <task_1>'),
    message: 'comment is not allowed' },
  { name: 'a processing instruction', file: BASELINE, line: '  <instruction>',
    mutate: (t) => swapLine(t, '  <instruction>', '  <?render fast?>\n  <instruction>'),
    message: 'processing instruction is not allowed' },
  { name: 'a document type declaration', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => swapLine(t, '  <task_1>', '  <!DOCTYPE task_1>\n\n  <task_1>'),
    message: 'document type declaration is not allowed' },
  { name: 'an entity reference in plain text', file: EXTRACTION,
    line: '    Task 1 is finished. Preserve its XML result unchanged. Begin Task 2.',
    mutate: (t) => t.replace('Begin Task 2.', 'Begin Task 2 &amp; go on.'),
    message: 'entity or character reference is not allowed' },
  { name: 'a character reference in a description', file: EXTRACTION,
    line: '        <work_identity>Active work, project, conversation, or problem.</work_identity>',
    mutate: (t) => t.replace('or problem.</work_identity>', 'or problem&#46;</work_identity>'),
    message: 'entity or character reference is not allowed' },
  { name: 'a non-ASCII letter in an extraction request', file: EXTRACTION,
    line: '  <sequential_tasks>', lineOffset: 2,
    mutate: (t) => t.replace('Execute this request', 'Exécute this request'),
    message: 'character U+00E9 is not allowed' },
  { name: 'a letter outside the Spanish set', file: REHYDRATION, line: '  <final_instruction>',
    lineOffset: 1,
    mutate: (t) => t.replace('Adopta de inmediato', 'Adopta de inmediato ya, señor,'),
    message: 'character U+00F1 is not allowed' },
  { name: 'one space too many', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => swapLine(t, '  <task_1>', '   <task_1>'),
    message: 'indentation of <task_1> is 3, expected 2' },
  { name: 'a closing tag out of column', file: EXTRACTION, line: '  </task_1>',
    mutate: (t) => swapLine(t, '  </task_1>', '    </task_1>'),
    message: 'indentation of </task_1> is 4, expected 2' },
  { name: 'plain text at the tags\' indentation', file: EXTRACTION,
    line: '    Task 1 is finished. Preserve its XML result unchanged. Begin Task 2.',
    mutate: (t) => t.replace('    Task 1 is finished.', '  Task 1 is finished.'),
    message: 'indentation of text in <transition_to_task_2> is 2, expected 4' },
  { name: 'an indented CDATA opener', file: EXTRACTION, line: '  <task_1>', lineOffset: 1,
    mutate: (t) => t.replace('  <task_1>\n    <![CDATA[', '  <task_1>\n      <![CDATA['),
    message: 'indentation of the CDATA opener is 6, expected 4' },
  { name: 'prose that does not start at column 0', file: EXTRACTION,
    line: '  <sequential_tasks>', lineOffset: 2,
    mutate: (t) => t.replace('\nExecute this request', '\n  Execute this request'),
    message: 'prose must start at column 0' },
  { name: 'a later paragraph indented', file: EXTRACTION,
    line: 'Produce one self-contained extraction satisfying accepted_output_interface.',
    mutate: (t) => t.replace('\nProduce one self-contained', '\n    Produce one self-contained'),
    message: 'prose must start at column 0' },
  { name: 'a CDATA opener on the tag\'s line', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => t.replace('  <task_1>\n    <![CDATA[', '  <task_1><![CDATA['),
    message: 'unexpected content after <task_1>' },
  { name: 'a missing empty line between sections', file: EXTRACTION, line: '  <task_1>',
    lineOffset: -1,
    mutate: (t) => t.replace('  </sequential_tasks>\n\n', '  </sequential_tasks>\n'),
    message: 'missing empty line before <task_1>' },
  { name: 'a missing empty line between template sections', file: BASELINE,
    line: '      <current_objective>', lineOffset: -1,
    mutate: (t) => t.replace('      </work_identity>\n\n', '      </work_identity>\n'),
    message: 'missing empty line before <current_objective>' },
  { name: 'an empty line between requirement lines', file: EXTRACTION,
    line: '      <requirement>Place no content outside the veltrane_state document.</requirement>',
    lineOffset: 1,
    mutate: (t) => t.replace('root element.</requirement>\n', 'root element.</requirement>\n\n'),
    message: 'empty line between the children of <requirements>' },
  { name: 'an empty line after the root\'s opening tag', file: EXTRACTION, at: 4,
    mutate: (t) => t.replace('version="4.2">\n', 'version="4.2">\n\n'),
    message: 'empty line after <veltrane_request>' },
  { name: 'an empty line before the root\'s closing tag', file: EXTRACTION,
    line: '</veltrane_request>', lineOffset: 1,
    mutate: (t) => t.replace('\n</veltrane_request>', '\n\n</veltrane_request>'),
    message: 'empty line before </veltrane_request>' },
  { name: 'two empty lines between paragraphs', file: REHYDRATION, at: 6,
    mutate: (t) => t.replace('\n\n', '\n\n\n'), message: 'two empty lines in a row' },
  { name: 'text beside child elements', file: EXTRACTION, line: '    <mission>', lineOffset: 2,
    mutate: (t) => swapLine(t, '    <mission>', '    Second extraction.\n\n    <mission>'),
    message: '<task_2> mixes kinds of content' },
  { name: 'a one-line element where lines of their own are required', file: EXTRACTION,
    line: '  <transition_to_task_2>',
    mutate: (t) => t.replace('  <transition_to_task_2>\n    Task 1',
      '  <transition_to_task_2>Task 1').replace('Begin Task 2.\n  </transition_to_task_2>',
      'Begin Task 2.</transition_to_task_2>'),
    message: 'unexpected content after <transition_to_task_2>' },
  { name: 'a description on lines of its own in the one-line template', file: EXTRACTION,
    line: '        <current_state>Exact operational point reached, including material ambiguity.'
      + '</current_state>', lineOffset: 1,
    mutate: (t) => t.replace('<current_state>Exact', '<current_state>\n          Exact').replace(
      'ambiguity.</current_state>', 'ambiguity.\n        </current_state>'),
    message: 'text of <current_state> must stand on the line of its tags' },
  { name: 'an element name in camel case', file: EXTRACTION, line: '  <task_1>',
    mutate: (t) => t.replace(/task_1>/g, 'taskOne>'),
    message: 'element name taskOne is not lower case words joined by underscores' },
  { name: 'a mismatched closing tag', file: EXTRACTION, line: '  </task_1>',
    mutate: (t) => swapLine(t, '  </task_1>', '  </task_one>'),
    message: 'closing tag </task_one> does not match <task_1>' },
  { name: 'a response format CDATA moved off its tags', file: EXPERIMENT,
    line: '    <response_format><![CDATA[',
    mutate: (t) => t.replace('<response_format><![CDATA[', '<response_format> <![CDATA['),
    message: 'unexpected content after <response_format>' },
];

test('the layout checker names the file and line of each fault', async (t) => {
  for (const mutation of MUTATIONS) {
    await t.test(mutation.name, () => {
      const original = readSrc(mutation.file);
      const mutated = mutation.mutate(original);
      assert.notEqual(mutated, original, 'the mutation changed nothing');
      const line = mutation.at ?? lineOf(original, mutation.line) + (mutation.lineOffset ?? 0);
      const complaints = checkRequestDocument(mutated, byFile[mutation.file]);
      assert.ok(complaints.includes(`${mutation.file}:${line}: ${mutation.message}`),
        `expected "${mutation.file}:${line}: ${mutation.message}" among:\n`
          + complaints.join('\n'));
    });
  }
});

test('a document that is not well-formed XML is refused even when its lines look right', () => {
  const profile = byFile[BASELINE];
  const text = readSrc(BASELINE).replace('    </requirement>\n  </output_requirements>',
    '    </requirement>\n  </output_requirement>');
  const complaints = checkRequestDocument(text, profile);
  assert.ok(complaints.some((c) => c.startsWith(`${BASELINE}:1: not well-formed XML`)),
    complaints.join('\n'));
});
