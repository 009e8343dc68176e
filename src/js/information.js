(function initializeInformation(global) {
  'use strict';

  // Once the user has pressed the dialog's own button, this key holds "true" for good.
  const storageKey = 'veltrane.information.seen';
  const document = global.document;

  const button = document.getElementById('information-button');
  const dialog = document.getElementById('information-dialog');
  const startButton = document.getElementById('information-start-button');
  if (!button || !dialog || !startButton) return;

  // Modal opening needs both halves; with only one of them the dialog would be opened in a way
  // that it cannot be closed again, so it is then shown and hidden through its attribute alone.
  function canOpenModally() {
    return typeof dialog.showModal === 'function' && typeof dialog.close === 'function';
  }

  function hasSeenInformation() {
    try {
      return global.localStorage.getItem(storageKey) === 'true';
    } catch (error) {
      return false;
    }
  }

  function rememberInformation() {
    try {
      global.localStorage.setItem(storageKey, 'true');
    } catch (error) {
      // Unstored, the dialog simply opens again at the next start.
    }
  }

  // True from opening until the user's first key, pointer or wheel action, or until the opened
  // page has settled (HOLD_AFTER_LOAD_MS after its load and two frames), whichever comes first.
  // Past that a scroll is the user's own even when no key or pointer of the page's began it, as
  // when a screen reader moves its caret through the dialog.
  const HOLD_AFTER_LOAD_MS = 1000;
  let holdingTop = false;
  let holdSerial = 0;

  function openInformation() {
    if (dialog.hasAttribute('open')) return;
    if (canOpenModally()) {
      dialog.showModal();
    } else {
      dialog.setAttribute('open', '');
    }
    // Opening focuses the button at the dialog's end, which scrolls a tall dialog down; it still
    // reads from the top. Engines also reveal the focused button again later, once they lay the
    // open dialog out, at a moment that depends on how the page is painted; so until the user
    // first acts, or the page has settled, every scroll of the dialog is taken back.
    holdingTop = true;
    showFromTop();
    endHoldOnceSettled();
  }

  function afterFrame(then) {
    if (typeof global.requestAnimationFrame === 'function') {
      global.requestAnimationFrame(() => then());
    } else {
      global.setTimeout(then, 16);
    }
  }

  function endHoldOnceSettled() {
    const serial = ++holdSerial;
    const release = () => {
      if (serial === holdSerial) releaseTop();
    };
    const afterLoad = () => afterFrame(() => afterFrame(() => {
      global.setTimeout(release, HOLD_AFTER_LOAD_MS);
    }));
    if (document.readyState === 'complete') {
      afterLoad();
    } else {
      global.addEventListener('load', afterLoad, { once: true });
    }
  }

  function showFromTop() {
    if (holdingTop && dialog.scrollTop !== 0) dialog.scrollTop = 0;
  }

  function releaseTop() {
    holdingTop = false;
  }

  function closeInformation() {
    if (typeof dialog.close === 'function') {
      dialog.close();
    } else {
      dialog.removeAttribute('open');
    }
  }

  // Opened at start, the dialog has no control to give the focus back to when it closes, and some
  // engines then leave it on the closed dialog's button or nowhere, where Tab does nothing; it
  // lands on the button that opens the dialog instead.
  function keepFocusInPage() {
    const active = document.activeElement;
    if (!active || active === document.body || dialog.contains(active)) button.focus();
  }

  button.addEventListener('click', openInformation);
  dialog.addEventListener('scroll', showFromTop);
  for (const kind of ['keydown', 'pointerdown', 'wheel', 'touchstart']) {
    document.addEventListener(kind, releaseTop, { capture: true, passive: true });
  }
  dialog.addEventListener('close', keepFocusInPage);
  startButton.addEventListener('click', () => {
    rememberInformation();
    closeInformation();
  });

  if (!hasSeenInformation()) openInformation();
})(typeof window !== 'undefined' ? window : globalThis);
