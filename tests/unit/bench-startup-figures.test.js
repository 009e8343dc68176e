'use strict';
// The start-up benchmark's own arithmetic: the phases of a page's start from the probe's timeline,
// the serving figures from the handler's requests, and the copies of the page that each lack one
// part, so that a figure it prints is the part it names.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPhases, servingFigures } = require('../../bench/startup/start-phases');
const { makePageCopies } = require('../../bench/startup/page-parts');

const SRC = path.join(__dirname, '..', '..', 'src');
const scripts = ['veltrane-core.bundle', 'response-extractor', 'i18n', 'information', 'support',
  'app'].map((name) => `/js/${name}.js`);

// A start whose document arrived at 50 ms of the page's clock.
const timeline = {
  response: 50, translated: 150, contentLoaded: 400, painted: 700,
  loads: [['/css/app.css', 90], ...scripts.map((file, i) => [file, [120, 130, 150, 370, 380, 400][i]])],
};

test('the phases of a start add up to its first painted frame, in the document\'s clock', () => {
  const phases = startPhases(timeline);
  assert.deepEqual(phases.map(([, ms]) => ms), [100, 220, 30, 300]);
  assert.equal(phases.reduce((sum, [, ms]) => sum + ms, 0), timeline.painted - timeline.response);
});

test('a page without the program\'s scripts or a painted frame has no phases', () => {
  for (const broken of [null, { ...timeline, painted: undefined },
    { ...timeline, loads: timeline.loads.filter(([file]) => file !== '/js/information.js') }]) {
    assert.equal(startPhases(broken), null);
  }
});

test('serving figures: the last sheet, the wait of the imports for their importer, the longest wait', () => {
  const requests = [['/index.html', -10, -9], ['/css/main.css', 20, 21], ['/css/app.css', 22, 60],
    ['/css/layout.css', 35, 36], ['/css/components.css', 36, 37], ['/css/information.css', 36, 40],
    ['/css/semantic.css', 37, 38], ['/js/app.js', 30, 31]];
  assert.deepEqual(servingFigures(requests).map(([, ms]) => ms), [60, 14, 38]);
  assert.equal(servingFigures([['/index.html', -10, -9]]), null);
});

test('each copy of the page lacks exactly the part it is named for', (t) => {
  const { copies, removeCopies } = makePageCopies(SRC);
  t.after(removeCopies);
  const read = (name, file) => fs.readFileSync(path.join(copies[name], file), 'utf8');
  const shipped = (file) => fs.readFileSync(path.join(SRC, file), 'utf8');
  assert.equal(read('page as shipped', 'index.html'), shipped('index.html'));
  assert.doesNotMatch(read('without the first-start dialog', 'js/information.js'), /openInformation\(\);\s*\}\)/);
  assert.match(read('without the first-start dialog', 'js/information.js'), /button.addEventListener\('click', openInformation\)/);
  assert.doesNotMatch(read('without the blur behind the dialog', 'css/information.css'), /blur\(8px\)/);
  for (const file of ['assets/logo/logo.png', 'assets/icons/extract.png']) {
    const png = fs.readFileSync(path.join(copies['pictures of 1 x 1 pixel'], file));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1, 1]);
  }
  // The imported sheets stand where their imports stood, in the same order, before main's rules.
  const inlined = read('imports inlined into main.css', 'css/main.css');
  const at = ['layout', 'components', 'information', 'semantic']
    .map((name) => inlined.indexOf(shipped(`css/${name}.css`)));
  assert.ok(at.every((index, i) => index > 0 && (i === 0 || index > at[i - 1])), String(at));
  assert.ok(inlined.indexOf(':root {') > at[3]);
  assert.doesNotMatch(inlined, /@import/);
  const preloads = read('imported sheets preloaded', 'index.html').match(/<link rel="preload"[^>]*>/g);
  assert.deepEqual(preloads.map((link) => /href="([^"]+)"/.exec(link)[1]), ['./css/layout.css',
    './css/components.css', './css/information.css?v=20260803-1', './css/semantic.css']);
});
