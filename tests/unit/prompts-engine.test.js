'use strict';
// What the shipped prompt documents ask of the assistant is what the resume engine accepts:
// answers shaped by each request go through the same steps the workspace runs on them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, readSrc } = require('../support/dom');

const EXTRACTION = readSrc('contracts/extraction-v4.2.xml');
const EXPERIMENT = readSrc('contracts/extraction-v4.2-execution-bridge-experiment.xml');
const PROMPT = readSrc('prompts/rehydration-prh-v1.xml');

function engineWindow() {
  return loadWindow({ scripts: ['js/veltrane-core.bundle.js', 'js/response-extractor.js'] }).window;
}

// The first final_instruction's text, trimmed, as the workspace reads it for every answer.
function readInstructions(window, codec, promptText) {
  codec.validateXml(promptText);
  const doc = new window.DOMParser().parseFromString(promptText, 'application/xml');
  const element = doc.getElementsByTagName('final_instruction')[0];
  const text = element ? element.textContent.trim() : '';
  if (!text) throw new Error('Rehydration instructions are unavailable.');
  return text;
}

// From the marked answer to the resume document: extraction, merge, reorder, check, build.
function processAnswer(window, answer, promptText = PROMPT) {
  const core = window.Veltrane2Core;
  const codec = core.createBrowserXmlCodec({
    DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
  const { extractionA, extractionB } = window.Veltrane2Response.extractMarkedResponse(answer);
  const engine = core.createComparativeEngine({ validateXml: codec.validateXml });
  const reordered = core.reorder(engine.merge(extractionA, extractionB).stateXml);
  codec.validateXml(reordered);
  const builder = core.createXmlBuilder({
    rehydrationInstructions: readInstructions(window, codec, promptText),
    serializeRoot: codec.serializeRoot });
  return builder.build({ stateXml: reordered });
}

// The text of the element's single CDATA section, read from the document itself.
function cdataOf(window, source, name) {
  const doc = new window.DOMParser().parseFromString(source, 'application/xml');
  return doc.getElementsByTagName(name)[0].textContent;
}

function packagingExample(window) {
  const lines = cdataOf(window, EXTRACTION, 'package_results').trim().split('\n');
  return lines.slice(-10).join('\n');
}

// The template of `structure` exactly as the request writes it, from its opening tag to its close.
function structureTemplate() {
  const start = EXTRACTION.indexOf('<veltrane_state>', EXTRACTION.indexOf('<structure>'));
  const end = EXTRACTION.indexOf('</veltrane_state>', start) + '</veltrane_state>'.length;
  return EXTRACTION.slice(start, end);
}

// Puts real state documents into the placeholder regions of a packaging example.
function fillRegions(example, stateA, stateB) {
  const regions = [...example.matchAll(/<veltrane_state>\n {2}[^\n]+\n<\/veltrane_state>/g)];
  assert.equal(regions.length, 2, 'the example holds two placeholder documents');
  return example.replace(regions[0][0], () => stateA).replace(regions[1][0], () => stateB);
}

const STATE_A = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<veltrane_state>',
  '  <immediate_next_step>Rerun the export test.</immediate_next_step>',
  '  <work_identity>Nightly CSV export.</work_identity>',
  '  <current_state>Header row missing.</current_state>',
  '</veltrane_state>',
].join('\n');
const STATE_B = [
  '<veltrane_state>',
  '  <current_state>The header row is not written yet.</current_state>',
  '  <work_identity>Nightly CSV export.</work_identity>',
  '  <regressions_to_avoid>',
  '    <regression>Do not go back to commas.</regression>',
  '  </regressions_to_avoid>',
  '</veltrane_state>',
].join('\n');

test('an answer that copies the packaging example unchanged is refused', () => {
  const window = engineWindow();
  const example = packagingExample(window);
  assert.ok(example.startsWith('[[[VELTRANE2_RESULT_A_BEGIN_4_2]]]\n<veltrane_state>\n  First'));
  assert.throws(() => processAnswer(window, example), {
    name: 'TypeError',
    message: 'Invalid veltrane_state XML: '
      + 'non-element content appears after the final top-level section',
  });
});

test('an answer whose two regions hold the template with its descriptions is accepted', () => {
  const window = engineWindow();
  const template = structureTemplate();
  const answer = fillRegions(packagingExample(window), template, template);
  const resume = processAnswer(window, answer);
  const doc = new window.DOMParser().parseFromString(resume, 'application/xml');
  assert.equal(doc.getElementsByTagName('parsererror').length, 0);
  const state = doc.getElementsByTagName('veltrane_state')[0];
  assert.deepEqual([...state.children].map((c) => c.localName), ['work_identity',
    'current_objective', 'active_constraints', 'active_decisions', 'relevant_completed_work',
    'known_results', 'current_state', 'open_items', 'critical_references', 'immediate_next_step',
    'decision_rationale', 'regressions_to_avoid']);
  // Both copies are identical, so each description stands once, as the template wrote it.
  const templateDoc = new window.DOMParser().parseFromString(template, 'application/xml');
  for (const section of templateDoc.documentElement.children) {
    const merged = state.getElementsByTagName(section.localName)[0];
    assert.equal(merged.textContent.trim(), section.textContent.trim(), section.localName);
  }
  assert.equal(state.getElementsByTagName('regression').length, 1);
});

test('the rehydration instruction reaches the resume trimmed, inner indentation kept', () => {
  const window = engineWindow();
  const lines = processAnswer(window, fillRegions(packagingExample(window), STATE_A, STATE_B))
    .split('\n');
  const open = lines.indexOf('    <instruction>');
  const close = lines.indexOf('    </instruction>');
  const instruction = lines.slice(open + 1, close);
  // The prompt's own paragraph lines, with only the first one's indentation trimmed away.
  const promptLines = PROMPT.split('\n').slice(3, 26);
  assert.ok(instruction[0].length > 0 && !/^\s/.test(instruction[0]), 'starts at column 0');
  assert.deepEqual(instruction, [promptLines[0].trimStart(), ...promptLines.slice(1)]);
  assert.equal(instruction.filter((line) => /^ {4}\S/.test(line)).length, 11);
  assert.equal(instruction.filter((line) => line === '').length, 11);
});

test('an answer framed for the experimental variant is processed like one for the request', () => {
  const window = engineWindow();
  const experimentFrame = cdataOf(window, EXPERIMENT, 'response_format');
  const viaExperiment = processAnswer(window, fillRegions(experimentFrame, STATE_A, STATE_B));
  const viaRequest = processAnswer(window, fillRegions(packagingExample(window), STATE_A, STATE_B));
  assert.equal(viaExperiment, viaRequest);
  assert.ok(viaRequest.includes(
    '<current_state>\nHeader row missing.\nThe header row is not written yet.\n  </current_state>'));
});

test('an answer to a single-document request is refused for want of the markers', () => {
  const window = engineWindow();
  for (const file of ['prompts/extraction-baseline.en.xml', 'contracts/extraction-v2.xml',
    'contracts/extraction-v4.1.xml']) {
    const source = readSrc(file);
    const start = source.indexOf('<veltrane_state>');
    const end = source.indexOf('</veltrane_state>') + '</veltrane_state>'.length;
    const bare = source.slice(start, end);
    assert.throws(() => processAnswer(window, bare), {
      name: 'TypeError',
      message: 'The response must contain each V4.2 marker exactly once.',
    }, file);
  }
});
