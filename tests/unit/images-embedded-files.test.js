'use strict';
// The page's pictures, the application icons and the starter files: sizes, colour types and
// grounds read from the files themselves, and the icon containers taken apart entry by entry.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { loadWindow, srcPath } = require('../support/dom');

const ROOT = path.resolve(__dirname, '..', '..');
const ICONS = path.join(ROOT, 'host', 'icons');
const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// The CRC-32 of PNG chunks (zlib's; Node 18 has no zlib.crc32).
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// Decodes an 8-bit, non-interlaced RGB or RGBA PNG into rows of pixels.
function decodePng(data) {
  assert.ok(data.subarray(0, 8).equals(SIGNATURE), 'PNG signature');
  let pos = 8;
  let header;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const kind = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    assert.equal(data.readUInt32BE(pos + 8 + length), crc32(data.subarray(pos + 4, pos + 8 + length)),
      `CRC of ${kind}`);
    if (kind === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
        colorType: body[9], interlace: body[12] };
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  assert.equal(header.depth, 8, 'bit depth');
  assert.equal(header.interlace, 0, 'interlace');
  const bpp = { 2: 3, 6: 4 }[header.colorType];
  assert.ok(bpp, `colour type ${header.colorType} is RGB or RGBA`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = header.width * bpp;
  assert.equal(raw.length, header.height * (stride + 1), 'pixel data length');
  const rows = [];
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < header.height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i += 1) {
      const a = i >= bpp ? line[i - bpp] : 0;
      const b = prev[i];
      const c = i >= bpp ? prev[i - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c;
        const pa = Math.abs(e - a); const pb = Math.abs(e - b); const pc = Math.abs(e - c);
        p = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
      } else assert.equal(filter, 0, `filter type of row ${y}`);
      line[i] = (line[i] + p) & 255;
    }
    rows.push(line);
    prev = line;
  }
  const pixel = (x, y) => [...rows[y].subarray(x * bpp, x * bpp + bpp)];
  return { ...header, channels: bpp, pixel, rows };
}

// Share of pixels that are not ground: dark for opaque pictures, visible for transparent ones.
function inkShare(png) {
  let ink = 0;
  for (const row of png.rows) {
    for (let i = 0; i < row.length; i += png.channels) {
      const visible = png.channels === 4 ? row[i + 3] > 128 : true;
      if (visible && row[i] + row[i + 1] + row[i + 2] < 384) ink += 1;
    }
  }
  return ink / (png.width * png.height);
}

const PICTURES = [
  ['assets/logo/logo.png', 1254, 'RGB'],
  ['assets/logo/favicon.png', 512, 'RGBA'],
  ['assets/icons/extract.png', 512, 'RGB'],
  ['assets/icons/prepare.png', 512, 'RGB'],
  ['assets/icons/continue.png', 512, 'RGBA'],
  ['assets/icons/select-xml.png', 512, 'RGBA'],
];

test('each picture of the page has its size, colour type, ground and a visible mark', () => {
  for (const [file, size, form] of PICTURES) {
    const png = decodePng(fs.readFileSync(srcPath(file)));
    assert.deepEqual([png.width, png.height], [size, size], file);
    assert.equal(png.colorType, form === 'RGB' ? 2 : 6, file);
    for (const [x, y] of [[0, 0], [size - 1, 0], [0, size - 1], [size - 1, size - 1]]) {
      assert.deepEqual(png.pixel(x, y), form === 'RGB' ? [255, 255, 255] : [0, 0, 0, 0],
        `${file} corner ${x},${y}`);
    }
    const share = inkShare(png);
    assert.ok(share > 0.05 && share < 0.6, `${file}: mark covers ${share.toFixed(3)} of the picture`);
  }
});

test('the variants share the product mark: the logo\'s dark pixels are dark in each variant', () => {
  const logo = decodePng(fs.readFileSync(srcPath('assets/logo/logo.png')));
  // Sample the logo on a coarse grid scaled to 512 px and compare with each variant there.
  for (const file of ['assets/logo/favicon.png', 'assets/icons/extract.png', 'assets/icons/prepare.png',
    'assets/icons/continue.png']) {
    const variant = decodePng(fs.readFileSync(srcPath(file)));
    let checked = 0;
    for (let y = 8; y < 512; y += 16) {
      for (let x = 8; x < 512; x += 16) {
        const [r] = logo.pixel(Math.round((x * 1254) / 512), Math.round((y * 1254) / 512));
        if (r > 10) continue;
        const p = variant.pixel(x, y);
        const visible = p.length === 3 || p[3] > 200;
        assert.ok(visible && p[0] + p[1] + p[2] < 384, `${file} at ${x},${y}: ${p}`);
        checked += 1;
      }
    }
    assert.ok(checked > 60, `${file}: ${checked} samples`);
  }
});

test('the pictures stay compact inside the executable', () => {
  const files = fs.readdirSync(srcPath('assets'), { recursive: true })
    .map((f) => path.join(srcPath('assets'), f)).filter((f) => fs.statSync(f).isFile());
  const total = files.reduce((sum, f) => sum + fs.statSync(f).size, 0);
  assert.ok(total < 200 * 1024, `all pictures together: ${total} bytes`);
  for (const f of files) assert.ok(fs.statSync(f).size < 64 * 1024, `${f}: ${fs.statSync(f).size} bytes`);
});

test('the two line glyphs are 24-unit drawings in the current colour', () => {
  const { window } = loadWindow();
  for (const file of ['assets/icons/information.svg', 'assets/icons/download-xml.svg']) {
    const doc = new window.DOMParser().parseFromString(fs.readFileSync(srcPath(file), 'utf8'), 'image/svg+xml');
    assert.equal(doc.getElementsByTagName('parsererror').length, 0, file);
    const svg = doc.documentElement;
    assert.equal(svg.getAttribute('viewBox'), '0 0 24 24', file);
    assert.equal(svg.getAttribute('stroke'), 'currentColor', file);
    assert.equal(svg.getAttribute('fill'), 'none', file);
    const drawn = [...svg.querySelectorAll('path, circle, line, polyline, rect')];
    assert.ok(drawn.length >= 3, file);
    for (const shape of drawn) {
      for (const attribute of ['stroke', 'fill']) {
        const value = shape.getAttribute(attribute);
        assert.ok(value === null || value === 'none' || value === 'currentColor', `${file} ${attribute}=${value}`);
      }
    }
  }
});

test('the application icons: 32-bit RGBA squares of their named sizes', () => {
  const sizes = { '16x16.png': 16, '24x24.png': 24, '32x32.png': 32, '48x48.png': 48, '64x64.png': 64,
    '128x128.png': 128, '128x128@2x.png': 256, '256x256.png': 256 };
  for (const [file, size] of Object.entries(sizes)) {
    const png = decodePng(fs.readFileSync(path.join(ICONS, file)));
    assert.deepEqual([png.width, png.height, png.colorType], [size, size, 6], file);
    assert.equal(png.pixel(0, 0)[3], 0, `${file}: transparent outside the tile`);
    const centre = png.pixel(size >> 1, Math.round(size * 0.3));
    assert.equal(centre[3], 255, `${file}: opaque tile`);
  }
});

test('icon.ico holds the six PNG pictures in the order 32, 16, 24, 48, 64, 256', () => {
  const ico = fs.readFileSync(path.join(ICONS, 'icon.ico'));
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)], [0, 1, 6]);
  const seen = [];
  let end = 6 + 16 * 6;
  for (let i = 0; i < 6; i += 1) {
    const at = 6 + 16 * i;
    const [w, h] = [ico[at] || 256, ico[at + 1] || 256];
    assert.equal(ico.readUInt16LE(at + 4), 1, 'planes');
    assert.equal(ico.readUInt16LE(at + 6), 32, 'bits per pixel');
    const length = ico.readUInt32LE(at + 8);
    const offset = ico.readUInt32LE(at + 12);
    assert.equal(offset, end, `entry ${i} follows the one before`);
    end = offset + length;
    const png = decodePng(ico.subarray(offset, end));
    assert.deepEqual([png.width, png.height, png.colorType], [w, h, 6], `entry ${i}`);
    seen.push(w);
  }
  assert.equal(end, ico.length);
  assert.deepEqual(seen, [32, 16, 24, 48, 64, 256]);
});

test('icon.icns holds one PNG per type at that type\'s size', () => {
  const icns = fs.readFileSync(path.join(ICONS, 'icon.icns'));
  assert.equal(icns.toString('latin1', 0, 4), 'icns');
  assert.equal(icns.readUInt32BE(4), icns.length);
  const expected = { icp4: 16, icp5: 32, icp6: 64, ic07: 128, ic08: 256, ic11: 32, ic12: 64, ic13: 256 };
  const found = {};
  for (let pos = 8; pos < icns.length;) {
    const type = icns.toString('latin1', pos, pos + 4);
    const length = icns.readUInt32BE(pos + 4);
    assert.ok(length > 8 && pos + length <= icns.length, type);
    found[type] = decodePng(icns.subarray(pos + 8, pos + length)).width;
    pos += length;
  }
  assert.deepEqual(found, expected);
});

test('the starter script sends "greet" from its form, and does nothing on the application page', async () => {
  const calls = [];
  const bridge = (w) => {
    w.hostBridge = { invokeCommand: async (...args) => { calls.push(args); return 'Hello, Ada!'; } };
  };
  loadWindow({ html: fs.readFileSync(srcPath('index.html'), 'utf8'), scripts: ['main.js'], beforeScripts: bridge });
  assert.deepEqual(calls, []);

  const { window } = loadWindow({
    html: '<form id="greet-form"><input id="greet-input" value="Ada"><button>Greet</button></form><p id="greet-msg"></p>',
    scripts: ['main.js'],
    beforeScripts: bridge,
  });
  window.document.querySelector('button').click();
  await new Promise((resolve) => setTimeout(resolve, 0));
  // The arguments come from the page's realm; compare them as plain data.
  assert.deepEqual(JSON.parse(JSON.stringify(calls)), [['greet', { name: 'Ada' }]]);
  assert.equal(window.document.getElementById('greet-msg').textContent, 'Hello, Ada!');
});

test('the neutral template pictures are well-formed SVG', () => {
  const { window } = loadWindow();
  for (const file of ['assets/template-mark.svg', 'assets/template-badge.svg']) {
    const doc = new window.DOMParser().parseFromString(fs.readFileSync(srcPath(file), 'utf8'), 'image/svg+xml');
    assert.equal(doc.getElementsByTagName('parsererror').length, 0, file);
    assert.equal(doc.documentElement.localName, 'svg', file);
  }
});
