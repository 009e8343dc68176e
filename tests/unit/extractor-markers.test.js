'use strict';
// The framing checks of an assistant's answer: four markers, their order, nothing outside.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, srcPath } = require('../support/dom');

const { window } = loadWindow({ scripts: ['js/response-extractor.js'] });
const { MARKERS, extractMarkedResponse } = window.Veltrane2Response;
const { aBegin, aEnd, bBegin, bEnd } = MARKERS;

const MESSAGES = {
  blank: 'Paste the complete extraction response.',
  count: 'The response must contain each V4.2 marker exactly once.',
  order: 'The V4.2 markers are not in the required order.',
  outside: 'The response contains content outside the marked regions.',
  empty: 'Both marked extraction regions must contain XML.',
};

function answer(a = '<a/>', b = '<b/>', { before = '', between = '\n', after = '' } = {}) {
  return `${before}${aBegin}${a}${aEnd}${between}${bBegin}${b}${bEnd}${after}`;
}

test('published object and markers are frozen, in their fixed order', () => {
  const api = window.Veltrane2Response;
  assert.ok(Object.isFrozen(api));
  assert.deepEqual(Object.keys(api), ['MARKERS', 'extractMarkedResponse']);
  assert.ok(Object.isFrozen(MARKERS));
  assert.deepEqual(Object.entries(MARKERS), [
    ['aBegin', '[[[VELTRANE2_RESULT_A_BEGIN_4_2]]]'],
    ['aEnd', '[[[VELTRANE2_RESULT_A_END_4_2]]]'],
    ['bBegin', '[[[VELTRANE2_RESULT_B_BEGIN_4_2]]]'],
    ['bEnd', '[[[VELTRANE2_RESULT_B_END_4_2]]]'],
  ]);
});

test('loaded through a module loader, the object is the export and no global is set', () => {
  const exported = require(srcPath('js/response-extractor.js'));
  assert.deepEqual(Object.keys(exported), ['MARKERS', 'extractMarkedResponse']);
  assert.ok(Object.isFrozen(exported));
  assert.equal(globalThis.Veltrane2Response, undefined);
  assert.deepEqual(exported.extractMarkedResponse(answer('x', 'y')), { extractionA: 'x', extractionB: 'y' });
});

const refused = [
  ['an empty text', '', 'blank'],
  ['spaces and line ends only', ' \r\n\t \u3000', 'blank'],
  ['a value that is not a text', 42, 'blank'],
  ['no marker at all', '<veltrane_state/>', 'count'],
  ['one marker missing', `${aBegin}x${aEnd}${bBegin}y`, 'count'],
  ['one marker twice, others correct', answer('x', `y${aEnd}`), 'count'],
  ['a repeated marker wins over wrong order', `${bBegin}y${bEnd}${aEnd}x${aBegin}${aBegin}`, 'count'],
  ['a lower-case marker', answer().replace(aEnd, aEnd.toLowerCase()), 'count'],
  ['another version suffix', answer().replace(bEnd, bEnd.replace('4_2', '4_3')), 'count'],
  ['a space inside a marker', answer().replace(aBegin, aBegin.replace('A_', 'A _')), 'count'],
  ['region B before region A', `${bBegin}y${bEnd}${aBegin}x${aEnd}`, 'order'],
  ['aEnd before aBegin', `${aEnd}x${aBegin}${bBegin}y${bEnd}`, 'order'],
  ['bEnd before bBegin', `${aBegin}x${aEnd}${bEnd}y${bBegin}`, 'order'],
  ['an introduction before the first marker', answer('x', 'y', { before: 'Here it is:\n' }), 'outside'],
  ['text between the regions', answer('x', 'y', { between: '\nand\n' }), 'outside'],
  ['a closing fence after the last marker', answer('x', 'y', { after: '\n```' }), 'outside'],
  ['a character outside the white space list before', answer('x', 'y', { before: '\u0085' }), 'outside'],
  ['a zero-width space after', answer('x', 'y', { after: '\u200b' }), 'outside'],
  ['region A blank', answer(' \n\u00a0 ', 'y'), 'empty'],
  ['region B empty', answer('x', ''), 'empty'],
  ['an outside fault wins over a blank region', answer('', '', { after: '.' }), 'outside'],
];

for (const [label, text, kind] of refused) {
  test(`refuses ${label}`, () => {
    assert.throws(() => extractMarkedResponse(text), (error) =>
      error.constructor === window.TypeError && error.message === MESSAGES[kind]);
  });
}

const accepted = [
  ['markers on their own lines', answer('\n<a/>\n', '\n<b/>\n', { before: '\n', after: '\n' }),
    '<a/>', '<b/>'],
  ['markers on the same line as the XML', answer('<a>1</a>', '<b>2</b>', { between: '' }),
    '<a>1</a>', '<b>2</b>'],
  ['every kind of white space outside and at the region ends',
    answer('\ufeff\u00a0 \r\n<a/>\u2028\u3000', '\t\u000b\f<b/>\u205f\u202f\u1680\u2000\u200a\u2029',
      { before: '\ufeff\u00a0\r\n', between: '\u2000\u2001\u2002', after: '\u3000\r\n' }),
    '<a/>', '<b/>'],
  ['CR inside a region kept as written', answer('\r\n<a>\r\n</a>\r\n', '<b>\r</b>'),
    '<a>\r\n</a>', '<b>\r</b>'],
  ['plain words without markup handed on unchanged', answer(' just words ', '```xml\n<b/>\n```'),
    'just words', '```xml\n<b/>\n```'],
];

for (const [label, text, expectedA, expectedB] of accepted) {
  test(`accepts ${label}`, () => {
    const result = extractMarkedResponse(text);
    assert.ok(Object.isFrozen(result));
    assert.deepEqual(Object.keys(result), ['extractionA', 'extractionB']);
    assert.equal(result.extractionA, expectedA);
    assert.equal(result.extractionB, expectedB);
  });
}
