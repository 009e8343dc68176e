'use strict';
// The workspace's road for one answer, from the marked text to the resume document, on a
// realistic answer pasted with CRLF line ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow } = require('../support/dom');

const FIXTURES = path.join(__dirname, '..', 'fixtures', 'engine');
const ANSWER = fs.readFileSync(path.join(FIXTURES, 'answer-crlf.txt'), 'utf8');
const EXPECTED = fs.readFileSync(path.join(FIXTURES, 'resume-expected.xml'), 'utf8');
const INSTRUCTIONS = '\n  Resume the work from the recovered state.\n  Ask before changing any decision.\n';

const { window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js', 'js/response-extractor.js'] });
const core = window.Veltrane2Core;
const { extractMarkedResponse } = window.Veltrane2Response;

function prepare(answer) {
  const codec = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
  const { extractionA, extractionB } = extractMarkedResponse(answer);
  const merged = core.createComparativeEngine({ validateXml: codec.validateXml }).merge(extractionA, extractionB);
  const reordered = core.reorder(merged.stateXml);
  codec.validateXml(reordered);
  const builder = core.createXmlBuilder({ rehydrationInstructions: INSTRUCTIONS, serializeRoot: codec.serializeRoot });
  return { merged, resume: builder.build({ stateXml: reordered }) };
}

test('a CRLF answer becomes the expected resume document', () => {
  assert.ok(ANSWER.includes('\r\n'), 'the fixture keeps its CRLF line ends');
  const { merged, resume } = prepare(ANSWER);
  assert.deepEqual([...merged.conflicts].map((c) => `${c.kind} ${c.section}`), ['distinct-content current_state']);
  assert.equal(resume, EXPECTED);
});

test('swapping the two regions changes nothing in the resume document', () => {
  const M = window.Veltrane2Response.MARKERS;
  const a = ANSWER.slice(ANSWER.indexOf(M.aBegin) + M.aBegin.length, ANSWER.indexOf(M.aEnd));
  const b = ANSWER.slice(ANSWER.indexOf(M.bBegin) + M.bBegin.length, ANSWER.indexOf(M.bEnd));
  const swapped = `${M.aBegin}${b}${M.aEnd}\n${M.bBegin}${a}${M.bEnd}`;
  assert.equal(prepare(swapped).resume, EXPECTED);
});

test('a failing step stops the road with its own error', () => {
  const fenced = ANSWER.replace('<?xml', '```xml\n<?xml');
  assert.throws(() => prepare(fenced), { message: 'Invalid veltrane_state XML: Input A failed XML validation' });
  assert.throws(() => prepare(`Here you are:\n${ANSWER}`), { message: 'The response contains content outside the marked regions.' });
});
