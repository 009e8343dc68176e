'use strict';
// The information and support dialog scripts on the real page, in jsdom, once with a dialog
// element that can open modally (stubbed: jsdom has neither showModal nor close) and once without.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, readSrc } = require('../support/dom');

const PAGE = readSrc('index.html');
const SEEN_KEY = 'veltrane.information.seen';
const SCRIPTS = ['js/information.js', 'js/support.js'];

// Gives every dialog element the two modal operations, recording each call on `calls`.
// close() raises "close" the way a browser does, so the scripts' handlers see it.
function installModalDialogs(window, calls) {
  const proto = window.HTMLDialogElement.prototype;
  proto.showModal = function showModal() {
    if (this.hasAttribute('open')) throw new window.DOMException('already open', 'InvalidStateError');
    calls.push(['showModal', this.id]);
    this.setAttribute('open', '');
  };
  proto.close = function close() {
    calls.push(['close', this.id]);
    if (!this.hasAttribute('open')) return;
    this.removeAttribute('open');
    this.dispatchEvent(new window.Event('close'));
  };
}

// Loads the page with the dialog scripts. `stored` seeds the flag; `modal` installs the stubs;
// `storage` may replace local storage with a failing one; `html` replaces the page.
function start({ stored, modal = true, storage, html = PAGE, only } = {}) {
  const calls = [];
  const { window } = loadWindow({
    html,
    scripts: only || SCRIPTS,
    beforeScripts(w) {
      if (stored !== undefined) w.localStorage.setItem(SEEN_KEY, stored);
      if (modal) installModalDialogs(w, calls);
      if (storage) storage(w);
    },
  });
  const byId = (id) => window.document.getElementById(id);
  return { window, calls, byId, isOpen: (id) => byId(id).hasAttribute('open') };
}

function press(window, element, key) {
  const event = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  element.dispatchEvent(event);
  return event;
}

function withoutElement(id) {
  const html = PAGE.replace(new RegExp(`<[^<]*\\bid="${id}"`), (tag) => tag.replace(`id="${id}"`, 'data-removed=""'));
  assert.notEqual(html, PAGE, `the page holds ${id}`);
  return html;
}

test.describe('information dialog', () => {
  test('opens by itself unless the stored flag is exactly "true"', () => {
    const cases = [
      [undefined, true], ['true', false], ['TRUE', true], ['True', true], ['false', true],
      ['yes', true], ['', true], [' true', true], ['true ', true],
    ];
    for (const [stored, opens] of cases) {
      const { isOpen, calls } = start({ stored });
      assert.equal(isOpen('information-dialog'), opens, `stored ${JSON.stringify(stored)}`);
      assert.deepEqual(calls, opens ? [['showModal', 'information-dialog']] : [],
        `stored ${JSON.stringify(stored)}`);
    }
  });

  test('"Understood" stores "true" and closes through the dialog\'s own close', () => {
    const { window, calls, byId, isOpen } = start();
    byId('information-start-button').click();
    assert.equal(window.localStorage.getItem(SEEN_KEY), 'true');
    assert.equal(window.localStorage.length, 1);
    assert.equal(isOpen('information-dialog'), false);
    assert.deepEqual(calls.at(-1), ['close', 'information-dialog']);
  });

  test('the header button opens it again after it was acknowledged, and an open dialog stays as it is', () => {
    const { calls, byId, isOpen } = start({ stored: 'true' });
    byId('information-button').click();
    assert.equal(isOpen('information-dialog'), true);
    byId('information-button').click();
    assert.deepEqual(calls, [['showModal', 'information-dialog']]);
  });

  test('a close that would leave the focus on the closed dialog or nowhere puts it on the header button', () => {
    // Where the focus was when the dialog closed, and where it is afterwards.
    const cases = [
      ['information-start-button', 'information-button'],
      ['body', 'information-button'],
      ['support-button', 'support-button'],
    ];
    for (const [before, after] of cases) {
      const { window, byId } = start();
      const document = window.document;
      if (before === 'body') document.activeElement.blur();
      else byId(before).focus();
      byId('information-dialog').close();
      const focused = document.activeElement === document.body ? 'body' : document.activeElement.id;
      assert.equal(focused, after, `focus on ${before} when the dialog closed`);
    }
  });

  test('the script handles no key: Escape neither closes it nor stores anything', () => {
    const { window, byId, isOpen } = start();
    const event = press(window, byId('information-start-button'), 'Escape');
    assert.equal(event.defaultPrevented, false);
    assert.equal(isOpen('information-dialog'), true);
    assert.equal(window.localStorage.getItem(SEEN_KEY), null);
  });

  test('without modal dialogs it is shown and hidden through its open attribute', () => {
    const { window, byId, isOpen } = start({ modal: false });
    assert.equal(typeof byId('information-dialog').showModal, 'undefined');
    assert.equal(isOpen('information-dialog'), true);
    byId('information-start-button').click();
    assert.equal(isOpen('information-dialog'), false);
    assert.equal(window.localStorage.getItem(SEEN_KEY), 'true');
    byId('information-button').click();
    assert.equal(isOpen('information-dialog'), true);
  });

  test('an element that can open modally but not close falls back to the attribute', () => {
    const { window, byId, isOpen } = start({
      modal: false,
      storage(w) { w.HTMLDialogElement.prototype.showModal = () => { throw new Error('must not be used'); }; },
    });
    assert.equal(isOpen('information-dialog'), true);
    byId('information-start-button').click();
    assert.equal(isOpen('information-dialog'), false);
    assert.equal(window.localStorage.getItem(SEEN_KEY), 'true');
  });

  test('storage that fails to read counts as unacknowledged; failing to write still closes', () => {
    const failures = {
      'getItem throws': (w) => { w.Storage.prototype.getItem = () => { throw new Error('denied'); }; },
      'localStorage throws': (w) => {
        Object.defineProperty(w, 'localStorage', { get() { throw new w.DOMException('denied', 'SecurityError'); } });
      },
    };
    for (const [name, storage] of Object.entries(failures)) {
      const { byId, isOpen } = start({ stored: 'true', storage });
      assert.equal(isOpen('information-dialog'), true, name);
      byId('information-start-button').click();
      assert.equal(isOpen('information-dialog'), false, name);
    }
    const { window, byId, isOpen } = start({
      storage(w) { w.Storage.prototype.setItem = () => { throw new Error('quota'); }; },
    });
    assert.doesNotThrow(() => byId('information-start-button').click());
    assert.equal(isOpen('information-dialog'), false);
    assert.equal(window.localStorage.getItem(SEEN_KEY), null);
  });

  test('a missing element leaves the dialog without effect and the support dialog working', () => {
    for (const id of ['information-button', 'information-dialog', 'information-start-button']) {
      const { window, calls, byId } = start({ html: withoutElement(id) });
      assert.deepEqual(calls, [], id);
      const dialog = window.document.querySelector('dialog.information-dialog:not(.support-dialog)');
      assert.equal(dialog.hasAttribute('open'), false, id);
      window.document.querySelector('.information-trigger').click();
      assert.equal(dialog.hasAttribute('open'), false, id);
      byId('support-button').click();
      assert.deepEqual(calls, [['showModal', 'support-dialog']], id);
    }
  });
});

test.describe('support dialog', () => {
  test('stays closed at start and stores nothing', () => {
    const { window, calls, byId, isOpen } = start({ stored: 'true', only: ['js/support.js'] });
    assert.equal(isOpen('support-dialog'), false);
    assert.deepEqual(calls, []);
    byId('support-button').click();
    byId('support-close-button').click();
    assert.deepEqual([...Array(window.localStorage.length).keys()].map((i) => window.localStorage.key(i)), [SEEN_KEY]);
  });

  for (const modal of [true, false]) {
    const form = modal ? 'modal' : 'attribute fallback';

    test(`${form}: opens from its button once, however often pressed`, () => {
      const { calls, byId, isOpen } = start({ stored: 'true', modal });
      byId('support-button').click();
      byId('support-button').click();
      assert.equal(isOpen('support-dialog'), true);
      assert.deepEqual(calls, modal ? [['showModal', 'support-dialog']] : []);
    });

    test(`${form}: the closing button and Escape close it and return the focus to its button`, () => {
      const closers = {
        'closing button': ({ byId }) => byId('support-close-button').click(),
        'Escape on the e-mail link': ({ window }) => {
          const event = press(window, window.document.querySelector('.support-email'), 'Escape');
          assert.equal(event.defaultPrevented, true);
        },
        'Escape on the dialog': ({ window, byId }) => {
          assert.equal(press(window, byId('support-dialog'), 'Escape').defaultPrevented, true);
        },
      };
      for (const [name, closeIt] of Object.entries(closers)) {
        const page = start({ stored: 'true', modal });
        page.byId('support-button').click();
        page.byId('support-close-button').focus();
        closeIt(page);
        assert.equal(page.isOpen('support-dialog'), false, name);
        assert.equal(page.window.document.activeElement, page.byId('support-button'), name);
        if (modal) assert.deepEqual(page.calls.at(-1), ['close', 'support-dialog'], name);
      }
    });
  }

  test('other keys inside the dialog change nothing', () => {
    const { window, byId, isOpen } = start({ stored: 'true' });
    byId('support-button').click();
    for (const key of ['Enter', 'Esc', 'a', 'Tab']) {
      assert.equal(press(window, byId('support-close-button'), key).defaultPrevented, false, key);
      assert.equal(isOpen('support-dialog'), true, key);
    }
  });

  test('a close raised by the web view itself also returns the focus', () => {
    const { window, byId } = start({ stored: 'true' });
    byId('support-button').click();
    byId('support-close-button').focus();
    byId('support-dialog').dispatchEvent(new window.Event('close'));
    assert.equal(window.document.activeElement, byId('support-button'));
  });

  test('a missing element leaves the dialog without effect and the information dialog working', () => {
    for (const id of ['support-button', 'support-dialog', 'support-close-button']) {
      const { window, calls, byId } = start({ html: withoutElement(id) });
      assert.deepEqual(calls, [['showModal', 'information-dialog']], id);
      window.document.querySelector('.support-trigger').click();
      assert.equal(window.document.querySelector('dialog.support-dialog').hasAttribute('open'), false, id);
      byId('information-start-button').click();
      assert.equal(byId('information-dialog').hasAttribute('open'), false, id);
    }
  });
});
