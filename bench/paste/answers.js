'use strict';
// The answers the paste benchmark pastes: valid answers with the four markers (two state
// documents that differ, as two independent write-ups do) of the sizes and shapes that real and
// hostile pastes have, and one whose nesting the XML parser refuses.
const MARKERS = Object.freeze({
  aBegin: '[[[VELTRANE2_RESULT_A_BEGIN_4_2]]]',
  aEnd: '[[[VELTRANE2_RESULT_A_END_4_2]]]',
  bBegin: '[[[VELTRANE2_RESULT_B_BEGIN_4_2]]]',
  bEnd: '[[[VELTRANE2_RESULT_B_END_4_2]]]',
});
const SECTIONS = ['work_identity', 'current_objective', 'current_state', 'active_decisions',
  'decision_rationale', 'active_constraints', 'relevant_completed_work', 'known_results',
  'open_items', 'regressions_to_avoid', 'immediate_next_step', 'critical_references'];
const MiB = 1024 * 1024;

// One item line of about `width` characters; regressions_to_avoid holds regression elements.
function item(section, label, number, width) {
  const regression = section === 'regressions_to_avoid';
  const open = regression ? '    <regression>' : `    <entry n="${number}">`;
  const close = regression ? '</regression>' : '</entry>';
  const words = `${label} ${number}: “ledger” &amp; &lt;b&gt; totals`;
  const pad = ' in step'.repeat(Math.max(0, Math.ceil((width - open.length - close.length - words.length) / 8)));
  return open + words + pad + close;
}

// A state document of about `bytes` characters in `items` items spread over the twelve
// sections; `join` goes between its lines ("\n", or "" for a document on one line).
function state(label, bytes, items, join) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<veltrane_state>'];
  const width = Math.round(bytes / items);
  let number = 0;
  for (const [index, section] of SECTIONS.entries()) {
    lines.push(`  <${section}>`);
    const share = Math.floor(items / SECTIONS.length) + (index < items % SECTIONS.length ? 1 : 0);
    for (let count = 0; count < share; count += 1) {
      number += 1;
      lines.push(item(section, label, number, width));
    }
    lines.push(`  </${section}>`);
  }
  lines.push('</veltrane_state>');
  return lines.join(join);
}

function answer(stateA, stateB, join = '\n') {
  return [MARKERS.aBegin, stateA, MARKERS.aEnd, '', MARKERS.bBegin, stateB, MARKERS.bEnd, '']
    .join(join);
}

// Answers of `bytes` in about `lines` lines in all.
function sized(bytes, lines) {
  const items = Math.max(24, Math.floor((lines - 40) / 2));
  return answer(state('A', bytes / 2, items, '\n'), state('B', bytes / 2, items, '\n'));
}

function nested(depth) {
  const deep = (label) => [
    '<veltrane_state>', '  <work_identity>Nesting far past any real state.</work_identity>',
    `  <current_state>${'<n>'.repeat(depth)}${label}${'</n>'.repeat(depth)}</current_state>`,
    '</veltrane_state>'].join('\n');
  return answer(deep('A'), deep('B'));
}

function answers() {
  const twoLines = (() => {
    const a = state('A', 5e6, 20000, '');
    const b = state('B', 5e6, 20000, '');
    return `${MARKERS.aBegin}${a}${MARKERS.aEnd}\n${MARKERS.bBegin}${b}${MARKERS.bEnd}`;
  })();
  return [
    { name: '2 MiB, one line', text: answer(state('A', MiB, 5000, ''), state('B', MiB, 5000, ''), ' ') },
    { name: '2 MiB, 10,000 lines', text: sized(2 * MiB, 10000) },
    { name: '50,000 small items', text: answer(state('A', 1.5e6, 25000, '\n'), state('B', 1.5e6, 25000, '\n')) },
    { name: '100,000-deep nesting', text: nested(100000) },
    { name: '8 MiB', text: sized(8 * MiB, 40000) },
    { name: '15 MiB', text: sized(15 * MiB, 75000) },
    { name: '10 MB in two lines', text: twoLines },
  ];
}

module.exports = { answers, MARKERS };
