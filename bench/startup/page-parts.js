'use strict';
// Copies of the program's page, each with one of its parts taken out (or, last, its imported sheets
// asked for at once), for the bare window to load: the difference of each copy's start to the page
// as shipped is what that part costs.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// A 1 x 1 transparent PNG: a picture that costs next to nothing to decode and draw.
const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhf'
  + 'DwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

function replaceIn(file, from, to) {
  const text = fs.readFileSync(file, 'utf8');
  if (!text.includes(from)) throw new Error(`${file} no longer holds ${JSON.stringify(from)}`);
  fs.writeFileSync(file, text.replace(from, to));
}

function pngsUnder(folder) {
  return fs.readdirSync(folder, { recursive: true }).map((name) => path.join(folder, name))
    .filter((file) => file.endsWith('.png'));
}

// A rule added last to app.css, the page's last sheet: it beats the rule it undoes.
const appended = (rule) => (root) => fs.appendFileSync(path.join(root, 'css', 'app.css'), `\n${rule}\n`);

// Each part of the start: its name and how a copy of the page loses it.
const START_PARTS = {
  'page as shipped': () => {},
  'without the first-start dialog': (root) => replaceIn(path.join(root, 'js', 'information.js'),
    'if (!hasSeenInformation()) openInformation();', ''),
  'without the blur behind the dialog': (root) => replaceIn(
    path.join(root, 'css', 'information.css'), 'filter: blur(8px);', ''),
  'pictures of 1 x 1 pixel': (root) => {
    for (const file of pngsUnder(path.join(root, 'assets'))) fs.writeFileSync(file, TINY_PNG);
  },
  // The same rules in the same order in one sheet: what the chain of imports costs.
  'imports inlined into main.css': (root) => {
    const main = path.join(root, 'css', 'main.css');
    const text = fs.readFileSync(main, 'utf8').replace(/@import url\("\.\/([^"?]+)[^"]*"\);\n/g,
      (_, name) => `${fs.readFileSync(path.join(root, 'css', name), 'utf8')}\n`);
    if (text.includes('@import')) throw new Error(`${main}: an import was not inlined`);
    fs.writeFileSync(main, text);
  },
  // The imported sheets asked for beside main.css, before it has been read.
  'imported sheets preloaded': (root) => {
    const main = fs.readFileSync(path.join(root, 'css', 'main.css'), 'utf8');
    const links = [...main.matchAll(/@import url\("\.\/([^"]+)"\);/g)]
      .map(([, url]) => `  <link rel="preload" href="./css/${url}" as="style">\n`).join('');
    replaceIn(path.join(root, 'index.html'), '  <link rel="stylesheet" href="./css/main.css">\n',
      `${links}  <link rel="stylesheet" href="./css/main.css">\n`);
  },
};

// What each step of the orbit paints: the node with its shadow, over the blob and the body's glows.
const ORBIT_PARTS = {
  'page as shipped': () => {},
  'orbit nodes without their shadow': appended('.orbit-node { box-shadow: none !important; }'),
  'orbit without its blob': appended('.veltrane-orbit::before { background: none !important; }'),
  'body without its two glows': appended('body { background-image: none !important; }'),
  'orbit nodes still': appended('.orbit-node { animation: none !important; }'),
};

// name -> folder of its copy of `pageFolder`, for the parts of the start or (`orbit`) of the
// orbit's steps; removeCopies() deletes them all.
function makePageCopies(pageFolder, orbit = false) {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-page-parts-'));
  const copies = {};
  for (const [name, strip] of Object.entries(orbit ? ORBIT_PARTS : START_PARTS)) {
    const folder = path.join(top, String(Object.keys(copies).length));
    fs.cpSync(pageFolder, folder, { recursive: true });
    strip(folder);
    copies[name] = folder;
  }
  return { copies, removeCopies: () => fs.rmSync(top, { recursive: true, force: true }) };
}

module.exports = { makePageCopies };
