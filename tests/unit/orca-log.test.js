'use strict';
// The screen-reader test's reading of Orca's debug log: what it counts as said, and as a status.
const test = require('node:test');
const assert = require('node:assert/strict');
const { utterances, statusesIn } = require('../support/orca.js');

test('every utterance of the log is read, with or without a time stamp, over its lines too', () => {
  const log = [
    "07:42:01.415944 - SPEECH OUTPUT: 'tab' {'established': False}",
    '07:42:01.416339 - EVENT MANAGER: object:state-changed:focused for [button: \'x\']',
    // Orca 48 speaks a text area by its name and its current line, line break and all.
    "07:42:01.709831 - SPEECH OUTPUT: 'Complete extraction result entry [[[VELTRANE2_RESULT_A_BEGIN_4_2]]]",
    "                  ' {'established': False}",
    '07:42:01.710885 - AXText: [entry: \'Complete extraction result\'] reports caret offset of 0.',
    // Orca 43 writes a voice after the text, or nothing.
    "SPEECH OUTPUT: 'v ' voice=ACSS",
    "SPEECH OUTPUT: 'Veltrane Desktop frame'",
    "07:42:02.000000 - SPEECH: Speak [It's, {'established': 'False'}], acss: None",
    "07:42:02.000001 - SPEECH OUTPUT: 'It's done.' {'established': False}",
  ].join('\n');
  assert.deepEqual(utterances(log), ['tab', 'Complete extraction result entry [[[VELTRANE2_RESULT_A_BEGIN_4_2]]]',
    'v', 'Veltrane Desktop frame', "It's done."]);
});

test('a notification is one status in either Orca\'s words', () => {
  const cases = [
    [['notification Veltrane file ready.'], ['Veltrane file ready.']],
    [['notification', 'Veltrane file ready.'], ['Veltrane file ready.']],
    [['v', 'notification', 'Reading veltrane state...', 'notification Veltrane file ready.'],
      ['Reading veltrane state...', 'Veltrane file ready.']],
    [['Veltrane file ready.', 'notifications list'], []],
    [['notification'], []],
  ];
  for (const [spoken, statuses] of cases) assert.deepEqual(statusesIn(spoken), statuses, spoken.join(' | '));
});
