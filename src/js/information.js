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
    // Opening focuses a control inside, which can scroll a tall dialog; it still reads from the top.
    dialog.scrollTop = 0;
  }

  function closeInformation() {
    if (typeof dialog.close === 'function') {
      dialog.close();
    } else {
      dialog.removeAttribute('open');
    }
  }

  button.addEventListener('click', openInformation);
  startButton.addEventListener('click', () => {
    rememberInformation();
    closeInformation();
  });

  if (!hasSeenInformation()) openInformation();
})(typeof window !== 'undefined' ? window : globalThis);
