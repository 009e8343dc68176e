'use strict';
// The clipboard in the real program, with xclip as the other program: what xclip copies stays
// xclip's while the program runs and after it ends, and text whose bytes are not UTF-8 reaches
// the page as a chosen file does (each invalid sequence one U+FFFD), through Ctrl+V in the
// answer field and through the clipboard button alike, with nothing on standard error (a GDK
// warning there fails the test).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { repositoryRoot, withProfile, waitFor, sleep } = require('../support/program.js');

const kValidAnswer = fs.readFileSync(path.join(repositoryRoot, 'tests/fixtures/page/answer.txt'));
// The valid answer with a cut-off three-byte sequence in one text: one U+FFFD for a decoder that
// reads as a chosen file is read, two for one that replaces byte by byte.
const kSpot = Buffer.from('half done');
const kAnswerWithBadBytes = (() => {
  const at = kValidAnswer.indexOf(kSpot) + kSpot.length;
  assert.ok(at > kSpot.length, 'the answer holds the spot');
  return Buffer.concat([kValidAnswer.subarray(0, at), Buffer.from([0xe2, 0x82]), kValidAnswer.subarray(at)]);
})();
const kTitleSpot = [200, 205];

// xclip holding `bytes` on the clipboard, under its own names only (UTF8_STRING, no
// text/plain); it ends when another program takes the clipboard over. `served` counts the
// requests for the copy that xclip has answered, from its own report of each.
async function copyWithXclip(bytes) {
  const owner = spawn('xclip', ['-selection', 'clipboard', '-in', '-quiet'], { stdio: ['pipe', 'ignore', 'pipe'] });
  let ended = false;
  let waitingFor = 0;
  owner.on('exit', () => { ended = true; });
  owner.stderr.setEncoding('utf8');
  owner.stderr.on('data', (chunk) => {
    for (const [, number] of chunk.matchAll(/selection request number (\d+)/g)) {
      waitingFor = Math.max(waitingFor, Number(number));
    }
  });
  owner.stdin.end(bytes);
  await waitFor('xclip to hold the copy', () => clipboardBytes()?.equals(bytes), 20000);
  // The one read that found the copy, once xclip has told of it.
  await waitFor('xclip to report the read', () => waitingFor >= 2, 5000, 20);
  return {
    get ended() { return ended; },
    get served() { return Math.max(waitingFor - 1, 0); },
    stop() { if (!ended) owner.kill('SIGTERM'); },
  };
}

function clipboardBytes() {
  const held = spawnSync('xclip', ['-selection', 'clipboard', '-out'],
    { timeout: 10000, maxBuffer: 64 * 1024 * 1024 });
  return held.status === 0 ? held.stdout : null;
}

const kCopies = [
  { name: 'a short text', bytes: Buffer.from('copied in another program — ñandú\n') },
  // Larger than any answer the page takes: the program must not read it, let alone take it.
  { name: 'a 17 MB text', bytes: Buffer.alloc(17 * 1000 * 1000, 'seventeen megabytes\n') },
];

for (const { name, bytes } of kCopies) {
  test(`${name} that xclip copies stays its own and unread while the program runs and after it ends`, async () => {
    const copy = await copyWithXclip(bytes);
    try {
      await withProfile(async (profile, start) => {
        const read = copy.served;
        const program = await start();
        await program.settled();
        await program.press('Escape');  // the first-start dialog
        await program.settled();
        // Long enough for any look at the clipboard at the start to have been answered.
        await sleep(1500);
        assert.equal(copy.ended, false, 'the program took the clipboard over from xclip');
        assert.equal(copy.served, read, 'the program read the clipboard without being asked');
        assert.equal(await program.close(), 0);
        assert.equal(copy.served, read, 'the program read the clipboard as it ended');
      });
      assert.equal(copy.ended, false, 'xclip lost the clipboard when the program ended');
      assert.ok(clipboardBytes()?.equals(bytes), 'the clipboard no longer holds the copy');
    } finally {
      copy.stop();
    }
  });
}

const kIntakes = [
  // From the title: the start card's link, the request button, the load control, the closed
  // compatibility option (opened with Return), then the text area and the clipboard button.
  { how: 'Ctrl+V in the answer field', keys: ['Tab', 'ctrl+v'], toResult: ['Tab', 'Tab', 'Return'] },
  { how: 'the clipboard button', keys: ['Tab', 'Tab', 'Return'], toResult: ['Tab', 'Return'] },
];

for (const { how, keys, toResult } of kIntakes) {
  test(`clipboard text that is not UTF-8 reaches the page through ${how} as a file's would`, async () => {
    const copy = await copyWithXclip(kAnswerWithBadBytes);
    try {
      await withProfile(async (profile, start) => {
        const program = await start();
        await program.settled();
        await program.press('Escape');
        await program.settled();
        await program.click(...kTitleSpot);
        await program.press('Tab', 'Tab', 'Tab', 'Tab', 'Return');
        await program.settled();
        await program.press(...keys);
        // The answer is valid once its bytes are read: the result comes after the staged texts.
        await sleep(6000);
        await program.settled();
        await program.press(...toResult);
        const resume = path.join(profile.output, 'resume.xml');
        await program.saveThroughDialog(resume, `clipboard-bad-bytes-${keys.length}`);
        await waitFor('the resume document', () => fs.existsSync(resume) && fs.statSync(resume).size > 0, 5000);
        const saved = fs.readFileSync(resume, 'utf8');
        assert.equal(saved.split('half done\uFFFD').length - 1, 1, saved.slice(0, 400));
        assert.equal(saved.split('\uFFFD').length - 1, 1, 'one U+FFFD for the one cut-off sequence');
        assert.equal(copy.ended, false, 'the program took the clipboard over from xclip');
        assert.equal(await program.close(), 0);
      });
    } finally {
      copy.stop();
    }
  });
}
