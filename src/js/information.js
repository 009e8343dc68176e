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

  function openInformation() {
    if (dialog.hasAttribute('open')) return;
    if (canOpenModally()) {
      dialog.showModal();
    } else {
      dialog.setAttribute('open', '');
    }
    // Opening would focus the dialog's one control, "Understood", at the end of a dialog taller
    // than the window, which then shows its top while the focus lies out of sight and a screen
    // reader starts at the end. The focus goes to the dialog itself instead: it opens reading from
    // its top, and Tab goes on to "Understood".
    dialog.focus({ preventScroll: true });
    dialog.scrollTop = 0;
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
  dialog.addEventListener('close', keepFocusInPage);
  startButton.addEventListener('click', () => {
    rememberInformation();
    closeInformation();
  });

  if (!hasSeenInformation()) openInformation();
})(typeof window !== 'undefined' ? window : globalThis);
