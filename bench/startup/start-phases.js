'use strict';
// Where a page's start goes after its commit, from what the probe saw: the page's own timeline, in
// milliseconds after its document arrived (which is when the page commits), and the requests as
// the program's handler answered them, in milliseconds after the commit as the window heard of it.
const IMPORTED = ['/css/layout.css', '/css/components.css', '/css/information.css',
  '/css/semantic.css'];
const SCRIPTS = ['veltrane-core.bundle.js', 'response-extractor.js', 'i18n.js', 'information.js',
  'support.js', 'app.js'].map((name) => `/js/${name}`);

// The phases in order, each [name, milliseconds]; null when the page is not the program's.
function startPhases(timeline) {
  if (!timeline) return null;
  const loaded = Object.fromEntries(timeline.loads.map(([file, ms]) => [file, ms - timeline.response]));
  if (!SCRIPTS.every((file) => file in loaded) || timeline.painted === undefined) return null;
  const translated = timeline.translated - timeline.response;
  const contentLoaded = timeline.contentLoaded - timeline.response;
  const painted = timeline.painted - timeline.response;
  return [
    ['sheets and scripts fetched; engine, extractor, translation run', translated],
    ['dialog script: first style and layout, dialog opened', loaded[SCRIPTS[3]] - translated],
    ['support and workspace scripts run', contentLoaded - loaded[SCRIPTS[3]]],
    ['first frame painted: pictures, blur, page', painted - contentLoaded],
  ];
}

// What serving cost: when the last sheet arrived, how long the imported sheets waited for their
// importer, and the longest any one file waited in the handler.
function servingFigures(requests) {
  if (!requests) return null;
  const main = requests.find(([file]) => file === '/css/main.css');
  const imported = requests.filter(([file]) => IMPORTED.includes(file));
  if (!main || imported.length !== IMPORTED.length) return null;
  return [
    ['last style sheet answered, after commit', Math.max(...requests
      .filter(([file]) => file.endsWith('.css')).map((r) => r[2]))],
    ['imported sheets asked, after main.css answered',
      Math.min(...imported.map((r) => r[1])) - main[2]],
    ['longest wait of one file in the handler', Math.max(...requests.map((r) => r[2] - r[1]))],
  ];
}

module.exports = { startPhases, servingFigures };
