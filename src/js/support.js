(function initializeSupport(global) {
  'use strict';

  const document = global.document;

  const button = document.getElementById('support-button');
  const dialog = document.getElementById('support-dialog');
  const closeButton = document.getElementById('support-close-button');
  if (!button || !dialog || !closeButton) return;

  // As for the information dialog: modal only when the element can also close itself.
  function canOpenModally() {
    return typeof dialog.showModal === 'function' && typeof dialog.close === 'function';
  }

  function returnFocus() {
    button.focus();
  }

  function openSupport() {
    if (dialog.hasAttribute('open')) return;
    if (canOpenModally()) {
      dialog.showModal();
    } else {
      dialog.setAttribute('open', '');
    }
    // Opening would focus the first control inside, the e-mail link, and Orca 43 and 48 in
    // WebKitGTK 2.50 and 2.54 then speak only that link, not the dialog's name. The focus goes to
    // the dialog itself, as for the information dialog: it is announced by its name, reads from
    // its top, and Tab goes on to the link. Opening can scroll a tall dialog; it still shows its top.
    dialog.focus({ preventScroll: true });
    dialog.scrollTop = 0;
  }

  // The element's own close raises "close", whose handler returns the focus; the fallback has
  // no such event and returns it here.
  function closeSupport() {
    if (typeof dialog.close === 'function') {
      dialog.close();
    } else {
      dialog.removeAttribute('open');
      returnFocus();
    }
  }

  button.addEventListener('click', openSupport);
  closeButton.addEventListener('click', closeSupport);
  // Escape is handled here rather than by the web view's own cancel, so it closes the dialog the
  // same way in both forms and always lands the focus on the header button.
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    closeSupport();
  });
  dialog.addEventListener('close', returnFocus);
})(typeof window !== 'undefined' ? window : globalThis);
