'use strict';
// The computed styles that carry meaning on the real page in Chromium, and screenshots of the
// page at four widths kept under build/test-results/screenshots/ for a look by eye.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, ORIGIN } = require('../support/browser');

const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'test-results', 'screenshots');
let b;

test.before(async () => { b = await launch({ viewport: { width: 1280, height: 900 } }); });
test.after(async () => { await b.close(); });

// A tab on the page, the information dialog acknowledged unless `fresh`, translated and settled.
async function openPage({ width = 1280, height = 900, fresh = false, blockTranslation = false } = {}) {
  const page = await b.context.newPage();
  await page.setViewportSize({ width, height });
  if (blockTranslation) await page.route('**/js/i18n.js', (route) => route.abort());
  await page.addInitScript((seen) => {
    if (seen) localStorage.setItem('veltrane.information.seen', 'true');
    else localStorage.removeItem('veltrane.information.seen');
    localStorage.setItem('veltrane-language', 'en');
  }, !fresh);
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'load' });
  if (!blockTranslation) {
    await page.waitForFunction(() => !document.documentElement.classList.contains('i18n-pending'));
  }
  return page;
}

const styleOf = (page, selector, properties, pseudo = null) => page.evaluate(([sel, props, pse]) => {
  const style = getComputedStyle(document.querySelector(sel), pse);
  return Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p)]));
}, [selector, properties, pseudo]);

test('the page takes its look from main.css with its four parts in order, then app.css', async () => {
  const page = await openPage();
  const sheets = await page.evaluate(() => [...document.styleSheets].map((sheet) => ({
    href: sheet.href.replace(location.origin, ''),
    imports: [...sheet.cssRules].filter((r) => r instanceof CSSImportRule)
      .map((r) => [r.href, r.styleSheet.cssRules.length > 0]),
    importsFirst: [...sheet.cssRules].findIndex((r) => !(r instanceof CSSImportRule)),
  })));
  assert.deepEqual(sheets, [
    { href: '/css/main.css', importsFirst: 4, imports: [['./layout.css', true], ['./components.css', true],
      ['./information.css?v=20260803-1', true], ['./semantic.css', true]] },
    { href: '/css/app.css', importsFirst: 0, imports: [] },
  ]);
  await page.close();
});

test('the look needs nothing from outside and no font file', async () => {
  const page = await b.context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push([request.url(), request.resourceType()]));
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'networkidle' });
  const foreign = requests.filter(([url]) => !url.startsWith(`${ORIGIN}/`) && !url.startsWith('data:'));
  assert.deepEqual(foreign, []);
  assert.deepEqual(requests.filter(([, type]) => type === 'font'), []);
  const images = requests.filter(([, type]) => type === 'image').map(([url]) => url.replace(ORIGIN, '')).sort();
  assert.ok(images.includes('/assets/icons/continue.png') && images.includes('/assets/logo/logo.png'), images.join(' '));
  await page.close();
});

test('before the first translation nothing of the body shows or takes the focus; after it the page shows', async () => {
  const pending = await openPage({ blockTranslation: true });
  const before = await pending.evaluate(() => {
    const button = document.getElementById('download-contract');
    button.focus();
    return {
      pending: document.documentElement.classList.contains('i18n-pending'),
      body: getComputedStyle(document.body).visibility,
      button: getComputedStyle(button).visibility,
      focused: document.activeElement === button,
      laidOut: document.querySelector('.compiler-card').getBoundingClientRect().height > 0,
    };
  });
  assert.deepEqual(before, { pending: true, body: 'hidden', button: 'hidden', focused: false, laidOut: true });
  await pending.close();

  const page = await openPage();
  assert.deepEqual(await styleOf(page, 'body', ['visibility']), { visibility: 'visible' });
  await page.close();
});

test('the status line takes its colour from its kind', async () => {
  const page = await openPage();
  const colours = await page.evaluate(() => {
    const status = document.getElementById('processing-status');
    const out = {};
    for (const kind of [null, '', 'working', 'success', 'error']) {
      if (kind === null) status.removeAttribute('data-kind'); else status.setAttribute('data-kind', kind);
      out[String(kind)] = getComputedStyle(status).color;
    }
    return out;
  });
  assert.deepEqual(colours, {
    null: 'rgb(108, 115, 135)', '': 'rgb(108, 115, 135)', working: 'rgb(138, 101, 23)',
    success: 'rgb(57, 122, 97)', error: 'rgb(184, 78, 84)',
  });
  assert.deepEqual(await styleOf(page, '#processing-status', ['font-size', 'font-weight', 'line-height', 'min-height']),
    { 'font-size': '16px', 'font-weight': '700', 'line-height': '24px', 'min-height': '18px' });
  const layout = await page.evaluate(() => {
    const status = document.getElementById('processing-status').getBoundingClientRect();
    const option = document.querySelector('.compatibility-option').getBoundingClientRect();
    return { gap: status.top - option.bottom, height: status.height };
  });
  assert.deepEqual(layout, { gap: 9, height: 18 });
  await page.close();
});

test('the result button is a faded pill while disabled and a solid green one with a white icon when ready', async () => {
  const page = await openPage();
  const props = ['opacity', 'cursor', 'background-color', 'color'];
  const disabled = await styleOf(page, '#download-result', [...props, 'min-height']);
  assert.equal(disabled.opacity, '0.38');
  assert.equal(disabled.cursor, 'not-allowed');
  assert.equal(disabled['min-height'], '50px');
  assert.equal(disabled['background-color'], 'rgb(240, 242, 250)');
  assert.equal((await styleOf(page, '#download-result .button-icon', ['filter'])).filter, 'none');

  await page.evaluate(() => { document.getElementById('download-result').disabled = false; });
  await page.waitForTimeout(400); // past the 150 ms colour transition
  const ready = await styleOf(page, '#download-result', [...props, 'box-shadow']);
  assert.deepEqual(ready, {
    opacity: '1', cursor: 'pointer', 'background-color': 'rgb(57, 122, 97)', color: 'rgb(255, 255, 255)',
    'box-shadow': 'rgba(52, 125, 105, 0.2) 0px 9px 20px 0px',
  });
  assert.equal((await styleOf(page, '#download-result .button-icon', ['filter'])).filter, 'brightness(0) invert(1)');
  assert.ok((await page.locator('#download-result').boundingBox()).height >= 50);
  await page.close();
});

test('each picture is drawn at its size on the page', async () => {
  const page = await openPage();
  const measure = () => page.evaluate(() => {
    const out = {};
    for (const sel of ['.brand-mark', '#information-button img', '#download-result .button-icon',
      '#select-file-button .button-icon', '.output-symbol', '.orbit-node', '.flow-icon',
      '#information-dialog .information-heading img', '#support-dialog .information-heading img']) {
      // Computed sizes also hold for the pictures of the closed dialogs.
      const style = getComputedStyle(document.querySelector(sel));
      out[sel] = [parseFloat(style.width), parseFloat(style.height)];
    }
    const brand = getComputedStyle(document.querySelector('.brand-mark'));
    out.brand = [brand.borderRadius, brand.transform];
    const card = getComputedStyle(document.querySelector('.veltrane2-start-panel'));
    out.corner = [card.backgroundImage.includes('/assets/icons/continue.png'), card.backgroundSize.includes('72px 72px')];
    out.loadControl = [document.getElementById('select-file-button').offsetWidth >= 174,
      getComputedStyle(document.querySelector('#select-file-button .button-icon')).filter];
    return out;
  });
  const turned = `matrix(${Math.cos(-Math.PI / 45).toFixed(6)}, ${Math.sin(-Math.PI / 45).toFixed(6)}, `
    + `${(-Math.sin(-Math.PI / 45)).toFixed(6)}, ${Math.cos(-Math.PI / 45).toFixed(6)}, 0, 0)`;
  const wide = await measure();
  wide.brand[1] = wide.brand[1].replace(/-?\d+\.\d+/g, (n) => Number(n).toFixed(6));
  assert.deepEqual(wide, {
    '.brand-mark': [38, 38], '#information-button img': [18, 18], '#download-result .button-icon': [17, 17],
    '#select-file-button .button-icon': [28, 28], '.output-symbol': [52, 52], '.orbit-node': [58, 58],
    '.flow-icon': [42, 42], '#information-dialog .information-heading img': [62, 62],
    '#support-dialog .information-heading img': [62, 62], brand: ['14px', turned], corner: [true, true],
    loadControl: [true, 'brightness(0) invert(1)'],
  });
  await page.setViewportSize({ width: 640, height: 900 });
  const narrow = await measure();
  assert.deepEqual([narrow['#information-dialog .information-heading img'], narrow['#support-dialog .information-heading img']],
    [[48, 48], [48, 48]]);
  await page.close();
});

test('the hidden attribute beats every display rule', async () => {
  const page = await openPage();
  const displays = await page.evaluate(() => {
    const out = { input: getComputedStyle(document.getElementById('extraction-file')).display };
    for (const sel of ['#download-contract', '.workflow', '.file-picker', '.compiler-card', '.language-switch button']) {
      const element = document.querySelector(sel);
      const shown = getComputedStyle(element).display;
      element.hidden = true;
      out[sel] = [shown !== 'none', getComputedStyle(element).display];
    }
    return out;
  });
  assert.deepEqual(displays, {
    input: 'none', '#download-contract': [true, 'none'], '.workflow': [true, 'none'],
    '.file-picker': [true, 'none'], '.compiler-card': [true, 'none'], '.language-switch button': [true, 'none'],
  });
  await page.close();
});

test('dialog widths follow the viewport', async () => {
  const page = await openPage();
  const expected = {
    // viewport: [information, support]
    1280: [760, 700], 792: [760, 700], 760: [728, 700], 732: [700, 700], 700: [668, 668],
    640: [620, 620], 420: [400, 400],
  };
  const widths = {};
  for (const width of Object.keys(expected).map(Number)) {
    await page.setViewportSize({ width, height: 900 });
    widths[width] = await page.evaluate(() => ['information-dialog', 'support-dialog'].map((id) => {
      const dialog = document.getElementById(id);
      dialog.showModal();
      const measured = dialog.getBoundingClientRect().width;
      dialog.close();
      return measured;
    }));
  }
  assert.deepEqual(widths, expected);
  await page.close();
});

test('the header at 420 px keeps the logo, two round icon buttons, the lock badge and the language switch', async () => {
  const page = await openPage({ width: 420 });
  const header = await page.evaluate(() => {
    // Layout sizes: the logo's own turn would widen its bounding box.
    const size = (sel) => {
      const element = document.querySelector(sel);
      return [element.offsetWidth, element.offsetHeight];
    };
    const shown = (sel) => getComputedStyle(document.querySelector(sel)).display !== 'none';
    return {
      logo: size('.brand-mark'), name: shown('.brand > span'),
      information: size('#information-button'), informationLabel: shown('#information-button span'),
      support: size('#support-button'), supportLabel: shown('#support-button span'),
      heart: getComputedStyle(document.getElementById('support-button'), '::before').content,
      badge: size('.local-status'), language: size('[data-language="en"]'),
    };
  });
  assert.deepEqual(header, {
    logo: [38, 38], name: false, information: [36, 36], informationLabel: false, support: [36, 36],
    supportLabel: false, heart: '"♡"', badge: [36, 36], language: [28, 28],
  });
  await page.close();
});

test('at 640 px the trust strip shows its icons only, its labels kept for assistive technology', async () => {
  const page = await openPage({ width: 640 });
  const labels = await page.evaluate(() => [...document.querySelectorAll('.trust-strip > span > span')].map((s) => {
    const r = s.getBoundingClientRect();
    return [s.textContent.length > 0, getComputedStyle(s).display !== 'none', r.width <= 1 && r.height <= 1];
  }));
  assert.deepEqual(labels, [[true, true, true], [true, true, true], [true, true, true]]);
  await page.setViewportSize({ width: 641, height: 900 });
  const wide = await page.evaluate(() => document.querySelector('.trust-strip > span > span').getBoundingClientRect().width);
  assert.ok(wide > 20, `label width at 641 px: ${wide}`);
  await page.close();
});

test('the orbit floats and buttons glide, unless the system asks for reduced motion', async () => {
  const sample = async (page) => {
    const props = ['animation-name', 'animation-duration', 'animation-iteration-count', 'animation-delay'];
    const nodes = [];
    for (const sel of ['.orbit-source', '.orbit-state', '.orbit-next']) nodes.push(await styleOf(page, sel, props));
    const transforms = [];
    // The node holds each whole pixel for a while and turns slowly at both ends of its path, so
    // it is sampled over 2.8 s, a good part of its 3.5 s half cycle, wherever the sampling starts.
    for (let i = 0; i < 8; i += 1) {
      transforms.push(await page.evaluate(() => getComputedStyle(document.querySelector('.orbit-source')).transform));
      await page.waitForTimeout(400);
    }
    const button = await styleOf(page, '.primary-button', ['transition-duration']);
    const scroll = await styleOf(page, 'html', ['scroll-behavior']);
    return { nodes, transforms, button, scroll };
  };

  const moving = await openPage();
  const normal = await sample(moving);
  assert.deepEqual(normal.nodes.map((n) => [n['animation-name'], n['animation-duration'], n['animation-delay']]),
    [['orbit-float', '7s', '0s'], ['orbit-float', '7s', '-2.3s'], ['orbit-float', '7s', '-4.6s']]);
  assert.equal(normal.nodes[0]['animation-iteration-count'], 'infinite');
  assert.ok(new Set(normal.transforms).size >= 3, `the node moves: ${normal.transforms}`);
  assert.equal(normal.button['transition-duration'], '0.15s, 0.15s, 0.15s, 0.15s');
  assert.equal(normal.scroll['scroll-behavior'], 'smooth');
  await moving.close();

  const still = await openPage();
  await still.emulateMedia({ reducedMotion: 'reduce' });
  const reduced = await sample(still);
  for (const node of reduced.nodes) {
    assert.equal(node['animation-iteration-count'], '1');
    assert.ok(parseFloat(node['animation-duration']) <= 0.00001, node['animation-duration']);
  }
  assert.deepEqual(reduced.transforms, Array(8).fill('none'));
  for (const d of reduced.button['transition-duration'].split(', ')) assert.ok(parseFloat(d) <= 0.00001, d);
  assert.equal(reduced.scroll['scroll-behavior'], 'auto');
  // A hovered button is at its raised place at once instead of gliding there.
  await still.locator('#download-contract').hover();
  await still.waitForTimeout(100); // one frame or so, far less than the normal 150 ms
  assert.equal((await styleOf(still, '#download-contract', ['transform'])).transform, 'matrix(1, 0, 0, 1, 0, -2)');
  await still.close();
});

test('the workspace link scrolls the workspace to 28 px below the top', async () => {
  const page = await openPage();
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.locator('.veltrane2-start-panel .primary-button').click();
  await page.waitForFunction(() => location.hash === '#veltrane-workspace');
  const top = await page.evaluate(() => document.getElementById('veltrane-workspace').getBoundingClientRect().top);
  assert.equal(Math.round(top), 28);
  await page.close();
});

test('nothing runs out of the page sideways, in either language, from 320 to 1280 px', async () => {
  const page = await openPage();
  for (const language of ['en', 'es']) {
    await page.evaluate((code) => {
      document.querySelector(`[data-language="${code}"]`).click();
      for (const details of document.querySelectorAll('details')) details.open = true;
    }, language);
    for (const width of [1280, 820, 800, 640, 420, 320]) {
      await page.setViewportSize({ width, height: 900 });
      const outside = await page.evaluate(() => {
        const right = document.documentElement.clientWidth;
        // The orbit's decoration may reach past the edge; the body clips it.
        return [...document.querySelectorAll('header *, main *, footer *')]
          .filter((e) => !e.closest('.veltrane-orbit') && e.getBoundingClientRect().right > right + 0.5)
          .map((e) => `${e.tagName.toLowerCase()}.${e.className}#${e.id}`);
      });
      assert.deepEqual(outside, [], `${language} at ${width} px`);
      const header = await page.evaluate(() => document.querySelector('.header-inner').getBoundingClientRect().height);
      assert.ok(header <= 64, `${language} at ${width} px: the header stays one row (${header} px)`);
    }
  }
  await page.close();
});

test('screenshots of the page at 1280, 820, 640 and 420 px, with the dialogs at 1280 and 420 px', async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const width of [1280, 820, 640, 420]) {
    const page = await openPage({ width, fresh: true });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    if (width === 1280 || width === 420) {
      await page.screenshot({ path: path.join(SHOTS, `information-${width}.png`) });
    }
    await page.locator('#information-start-button').click();
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
    assert.equal(overflow, 0, `no sideways scrolling at ${width} px`);
    await page.screenshot({ path: path.join(SHOTS, `page-${width}.png`), fullPage: true });
    if (width === 1280) {
      // The workspace as it looks once a result is ready, as the controller leaves it.
      await page.evaluate(() => {
        const status = document.getElementById('processing-status');
        status.setAttribute('data-kind', 'success');
        status.textContent = 'Your Veltrane file is ready.';
        document.getElementById('download-result').disabled = false;
      });
      await page.locator('.compiler-card').screenshot({ path: path.join(SHOTS, 'workspace-ready-1280.png') });
    }
    if (width === 1280 || width === 420) {
      await page.locator('#support-button').click();
      await page.screenshot({ path: path.join(SHOTS, `support-${width}.png`) });
    }
    await page.close();
  }
  for (const name of ['page-1280', 'page-820', 'page-640', 'page-420', 'information-1280', 'support-420']) {
    const file = path.join(SHOTS, `${name}.png`);
    assert.ok(fs.statSync(file).size > 10000, `${name}.png was written`);
  }
});
