(function initializeVeltrane2(global) {
  'use strict';

  const REHYDRATION_URL = './prompts/rehydration-prh-v1.xml';
  const DOWNLOAD_NAME = 'veltrane-ready.xml';
  const EXTRACTION_URL = './contracts/extraction-v4.2.xml';
  const EXTRACTION_NAME = 'veltrane-extraction.xml';

  const LANGUAGE_KEY = 'veltrane-language';
  const STAGE_MS = 1500;
  // The staged texts are the controller's own and are written without a message key, so a
  // language switch never rewrites one that is already shown.
  const STAGES = Object.freeze([
    Object.freeze({ en: 'Reading veltrane state...', es: 'Leyendo el estado de veltranidad...' }),
    Object.freeze({ en: 'Comparing and consolidating context...', es: 'Comparando y consolidando el contexto...' }),
    Object.freeze({ en: 'Preparing veltrane file...', es: 'Preparando archivo de veltranidad...' }),
  ]);
  const READY_TEXT = Object.freeze({ en: 'Veltrane file ready.', es: 'Archivo de veltranidad listo.' });
  // The largest real answer is about 2 MB. One far above that is refused before it is read,
  // parsed or put into the text area, where it would hold the page still for many seconds.
  // Counted in UTF-16 code units for a text and in bytes for a file (its text is never longer).
  const MAX_ANSWER_LENGTH = 16 * 1024 * 1024;
  // The host opens the page with this query after the page's web process has died.
  const RESTART_PARAMETER = 'reload';
  const RESTART_VALUE = 'web-process-ended';

  const core = global.Veltrane2Core;
  const extractor = global.Veltrane2Response;
  const i18n = global.Veltrane2I18n;
  const document = global.document;

  const elements = {
    downloadContract: document.getElementById('download-contract'),
    downloadResult: document.getElementById('download-result'),
    fileInput: document.getElementById('extraction-file'),
    fileName: document.getElementById('selected-file-name'),
    pastedText: document.getElementById('extraction-text'),
    pasteClipboard: document.getElementById('paste-clipboard'),
    processingStatus: document.getElementById('processing-status'),
  };

  let generatedXml = '';
  let processingRevision = 0;

  function removeKeys(element) {
    element.removeAttribute('data-i18n');
    element.removeAttribute('data-i18n-dynamic');
  }

  function setStatus(key, kind = '') {
    i18n.setText(elements.processingStatus, key);
    elements.processingStatus.setAttribute('data-kind', kind);
  }

  // Own rule, not the page's: only an exact stored "es" or "en" counts, else the navigator.
  function getLanguage() {
    try {
      const stored = global.localStorage.getItem(LANGUAGE_KEY);
      if (stored === 'es' || stored === 'en') return stored;
    } catch (error) {
      // Unreadable storage counts as nothing stored.
    }
    const reported = global.navigator && global.navigator.language;
    return typeof reported === 'string' && reported.toLowerCase().startsWith('es') ? 'es' : 'en';
  }

  function setProcessingText(texts) {
    const status = elements.processingStatus;
    removeKeys(status);
    status.textContent = texts[getLanguage()];
    status.setAttribute('data-kind', 'working');
  }

  function wait(milliseconds) {
    return new Promise((resolve) => { global.setTimeout(resolve, milliseconds); });
  }

  // Shows the three staged texts, 1500 ms each. Gives true only when all three have run for a
  // revision that is still current and has not failed, so no result is published sooner. Each
  // stage is timed from the start, so that after a time in which the page could not run (a large
  // answer laid out in the text area) the stages catch up rather than all come that much later.
  async function runVisibleProcessing(revision, submission) {
    setProcessingText(STAGES[0]);
    const stagesOver = STAGES.map((text, index) => wait(STAGE_MS * (index + 1)));
    for (let stage = 1; stage <= STAGES.length; stage += 1) {
      await stagesOver[stage - 1];
      if (processingRevision !== revision || submission.failed) return false;
      if (stage < STAGES.length) setProcessingText(STAGES[stage]);
    }
    return true;
  }

  async function loadText(url) {
    const response = await global.fetch(url, { cache: 'no-store' });
    if (response.status < 200 || response.status > 299) throw new Error(`Unable to load ${url}`);
    return response.text();
  }

  function resetResult() {
    generatedXml = '';
    elements.downloadResult.disabled = true;
  }

  function readRehydrationInstructions(promptText, codec) {
    codec.validateXml(promptText);
    const prompt = new global.DOMParser().parseFromString(promptText, 'application/xml');
    const element = prompt.getElementsByTagName('final_instruction')[0];
    const instruction = element ? element.textContent.trim() : '';
    if (!instruction) throw new Error('Rehydration instructions are unavailable.');
    return instruction;
  }

  // Resolves once the page has painted what is already set: just after the next animation
  // frame, in a task of its own. A page that is not shown (or is hidden meanwhile) paints
  // nothing, so there is nothing to wait for; and a page without frames or message channels goes
  // on at once.
  function afterPaint() {
    const { requestAnimationFrame, MessageChannel } = global;
    if (typeof requestAnimationFrame !== 'function' || typeof MessageChannel !== 'function' ||
      document.visibilityState === 'hidden') {
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      const painted = () => {
        document.removeEventListener('visibilitychange', painted);
        channel.port1.close();
        resolve();
      };
      channel.port1.onmessage = painted;
      document.addEventListener('visibilitychange', painted);
      requestAnimationFrame(() => channel.port2.postMessage(null));
    });
  }

  // The pipeline in its steps, each run whole as soon as the page has painted what came before,
  // so that a large answer holds the page only for one step at a time: the first waits for the
  // staged text and the text area's new content to be painted. Gives null, having stopped,
  // once a newer intake has taken over.
  async function buildResumeDocument(answerText, promptText, revision) {
    const current = async () => {
      await afterPaint();
      return processingRevision === revision;
    };
    const codec = core.createBrowserXmlCodec({
      DOMParser: global.DOMParser,
      XMLSerializer: global.XMLSerializer,
    });
    if (!(await current())) return null;
    const { extractionA, extractionB } = extractor.extractMarkedResponse(answerText);
    const engine = core.createComparativeEngine({ validateXml: codec.validateXml });
    if (!(await current())) return null;
    const { stateXml } = engine.merge(extractionA, extractionB);
    if (!(await current())) return null;
    const reordered = core.reorder(stateXml);
    if (!(await current())) return null;
    // The prompt is read before the reordered state is checked: the codec keeps the last
    // document it parsed, so the build then serializes the state without parsing it again.
    const rehydrationInstructions = readRehydrationInstructions(promptText, codec);
    codec.validateXml(reordered);
    if (!(await current())) return null;
    const builder = core.createXmlBuilder({ rehydrationInstructions, serializeRoot: codec.serializeRoot });
    return builder.build({ stateXml: reordered });
  }

  async function processResponse(answerText, revision) {
    resetResult();
    const submission = { failed: false };
    const visible = runVisibleProcessing(revision, submission);
    let resumeXml;
    try {
      resumeXml = await buildResumeDocument(answerText, await rehydrationPrompt, revision);
    } catch (error) {
      // The engine's reason is for developers; the user gets one plain status, of its own for
      // markup far over what a real state holds.
      submission.failed = true;
      const key = core.isMarkupLimitError(error) ? 'status.tooComplex' : 'status.invalid';
      if (processingRevision === revision) setStatus(key, 'error');
      return;
    }
    if (resumeXml === null) return;
    const completed = await visible;
    if (processingRevision !== revision || !completed) return;
    generatedXml = resumeXml;
    elements.downloadResult.disabled = false;
    setProcessingText(READY_TEXT);
    elements.processingStatus.setAttribute('data-kind', 'success');
  }

  function submitResponseText(answerText) {
    processingRevision += 1;
    return processResponse(answerText, processingRevision);
  }

  function showTextInput() {
    i18n.setText(elements.fileName, 'result.pastedResult');
  }

  // An answer over the limit ends like a failed submission: it supersedes the one in
  // progress, leaves no result and shows its own status.
  function refuseOversized() {
    processingRevision += 1;
    resetResult();
    setStatus('status.tooLarge', 'error');
  }

  async function takeFile() {
    processingRevision += 1;
    const intakeRevision = processingRevision;
    const file = elements.fileInput.files && elements.fileInput.files[0];
    resetResult();
    if (!file) {
      i18n.setText(elements.fileName, 'result.noFile');
      removeKeys(elements.processingStatus);
      elements.processingStatus.textContent = '';
      return;
    }
    removeKeys(elements.fileName);
    elements.fileName.textContent = file.name;
    if (file.size > MAX_ANSWER_LENGTH) {
      refuseOversized();
      return;
    }
    let answerText;
    try {
      // Blob text is always decoded as UTF-8: a leading byte-order mark is dropped and
      // invalid bytes become U+FFFD.
      answerText = await file.text();
    } catch (error) {
      if (processingRevision === intakeRevision) setStatus('status.readError', 'error');
      return;
    }
    if (processingRevision !== intakeRevision) return;
    await submitResponseText(answerText);
  }

  function takePaste(event) {
    const data = event.clipboardData;
    const pasted = (data && data.getData('text')) || '';
    if (!pasted) return;
    event.preventDefault();
    if (pasted.length > MAX_ANSWER_LENGTH) {
      refuseOversized();
      return;
    }
    elements.pastedText.value = pasted;
    showTextInput();
    submitResponseText(pasted);
  }

  function takeInput(event) {
    if (event.inputType !== 'insertFromPaste') return;
    const value = elements.pastedText.value;
    if (!value) return;
    if (value.length > MAX_ANSWER_LENGTH) {
      // A paste that the paste handler could not see has already landed: take it out again.
      elements.pastedText.value = '';
      refuseOversized();
      return;
    }
    showTextInput();
    submitResponseText(value);
  }

  async function takeClipboard() {
    processingRevision += 1;
    const intakeRevision = processingRevision;
    let answerText;
    try {
      answerText = await global.navigator.clipboard.readText();
      if (typeof answerText !== 'string' || answerText === '') throw new Error('Clipboard is empty.');
    } catch (error) {
      if (processingRevision === intakeRevision) setStatus('status.clipboardError', 'error');
      return;
    }
    if (processingRevision !== intakeRevision) return;
    if (answerText.length > MAX_ANSWER_LENGTH) {
      refuseOversized();
      return;
    }
    elements.pastedText.value = answerText;
    showTextInput();
    await submitResponseText(answerText);
  }

  function saveOptions(defaultPath) {
    return { defaultPath, filters: [{ name: 'XML', extensions: ['xml'] }] };
  }

  async function saveExtraction() {
    try {
      const response = await global.fetch(EXTRACTION_URL, { cache: 'default' });
      if (response.status < 200 || response.status > 299) {
        throw new Error('Unable to load extraction contract.');
      }
      const requestText = await response.text();
      const path = await global.hostBridge.requestSavePath(saveOptions(EXTRACTION_NAME));
      if (!path) return;
      await global.hostBridge.writeTextToPath(path, requestText);
    } catch (error) {
      global.console.error('Unable to save extraction file:', error);
      // The user would otherwise take the closed dialog for a saved file and upload nothing.
      setStatus('status.extractionSaveError', 'error');
    }
  }

  async function saveResult() {
    if (!generatedXml) return;
    // The document the user asked to save, even if a new intake starts while the dialog is open.
    const resumeXml = generatedXml;
    try {
      const path = await global.hostBridge.requestSavePath(saveOptions(DOWNLOAD_NAME));
      if (!path) return;
      await global.hostBridge.writeTextToPath(path, resumeXml);
      setStatus('status.downloaded', 'success');
    } catch (error) {
      global.console.error('Unable to save Veltrane file:', error);
      setStatus('status.downloadError', 'error');
    }
  }

  // After the web process died, the host loads the page anew with the restart query: the
  // answer and any result went with the old page, so the user is told, once. The query is then
  // dropped from the address, so that a later reload of the page does not tell it again.
  function reportRestart() {
    const { location, history } = global;
    const parameters = new global.URLSearchParams(location.search);
    if (parameters.get(RESTART_PARAMETER) !== RESTART_VALUE) return;
    setStatus('status.restarted', 'error');
    parameters.delete(RESTART_PARAMETER);
    const query = parameters.toString();
    try {
      history.replaceState(history.state, '', location.pathname + (query ? '?' + query : '') + location.hash);
    } catch (error) {
      global.console.error('Unable to drop the restart query from the address:', error);
    }
  }

  const rehydrationPrompt = loadText(REHYDRATION_URL);
  // Looked at only by the submissions that await it; a failed load must not surface on its own.
  rehydrationPrompt.catch(() => {});

  elements.fileInput.addEventListener('change', takeFile);
  elements.pastedText.addEventListener('paste', takePaste);
  elements.pastedText.addEventListener('input', takeInput);
  elements.pasteClipboard.addEventListener('click', takeClipboard);
  elements.downloadContract.addEventListener('click', saveExtraction);
  elements.downloadResult.addEventListener('click', saveResult);
  reportRestart();

  // The load control is a label for the hidden file input: a pointer click on it reaches the input
  // by itself, and Enter or Space opens the file choice here, as on a button, once per press. The
  // event's own repeat flag cannot tell a held key: the file chooser takes the key's release, so
  // the web view counts the next press as a repeat. The control therefore counts a key as held
  // from its press to its release, to the page losing the focus, or to the chooser's answer.
  // Answers: WebKitGTK 2.50 and 2.54 on GTK 3.24, which mark the first press after a file choice
  // as a repeat. Can go once they no longer do: the keyboard test's Space and Enter presses on the
  // load control (page_keyboard_test.cpp) then open the file choice each time with `event.repeat`.
  const loadControl = document.getElementById('select-file-button');
  let heldKey = '';
  function chooseFileByKey(event) {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (heldKey === event.key) return;
    heldKey = event.key;
    elements.fileInput.click();
  }
  function releaseKey(event) {
    if (!event || event.type !== 'keyup' || event.key === heldKey) heldKey = '';
  }
  if (loadControl) {
    loadControl.addEventListener('keydown', chooseFileByKey);
    loadControl.addEventListener('keyup', releaseKey);
    global.addEventListener('blur', releaseKey);
    elements.fileInput.addEventListener('change', releaseKey);
    elements.fileInput.addEventListener('cancel', releaseKey);
  }

  // When a native dialog (the save dialog, the file chooser) closes, Orca 43 and 48 in WebKitGTK
  // 2.50 and 2.54 speak the window and the whole document, not the control that opened it, though
  // the page's focus is still there. So once the window has the keyboard again, and once the
  // toolkit has told the screen reader that the web view has it (which the page learns first),
  // the focus is set anew where it rests, and a screen reader hears that control last. A key the
  // user presses meanwhile ends the renewal: the user has moved on, and the screen reader speaks
  // that; the focus is never taken from where the user put it. Once these versions are gone,
  // this can go.
  const FOCUS_RENEWAL_DELAY_MS = 250;
  let focusToRenew = null;
  let renewalTimer = null;
  let blurred = null;  // the control that gave up the focus for the renewal, until it takes it back
  function renewFocusAfterNativeDialog(control) {
    focusToRenew = control;
  }
  // Ends a renewal under way: the blurred control takes the focus back at once, unless something
  // else has it by now.
  function endFocusRenewal() {
    focusToRenew = null;
    if (renewalTimer !== null) global.clearTimeout(renewalTimer);
    renewalTimer = null;
    const control = blurred;
    blurred = null;
    const now = document.activeElement;
    if (control && control.isConnected && (!now || now === document.body)) control.focus();
  }
  global.addEventListener('keydown', endFocusRenewal, true);
  global.addEventListener('focus', (event) => {
    const control = focusToRenew;
    if (event.target !== global || !control) return;
    endFocusRenewal();
    renewalTimer = global.setTimeout(() => {
      renewalTimer = null;
      const active = document.activeElement;
      const target = active && active !== document.body ? active : control;
      if (!target.isConnected || target.disabled || !document.hasFocus()) return;
      // The document's own focus, which a blur gives it, reaches the screen reader late: the
      // control takes the focus back only after it.
      target.blur();
      blurred = target;
      renewalTimer = global.setTimeout(endFocusRenewal, FOCUS_RENEWAL_DELAY_MS);
    }, FOCUS_RENEWAL_DELAY_MS);
  });
  elements.downloadContract.addEventListener('click', () => renewFocusAfterNativeDialog(elements.downloadContract));
  elements.downloadResult.addEventListener('click', () => renewFocusAfterNativeDialog(elements.downloadResult));
  if (loadControl) elements.fileInput.addEventListener('click', () => renewFocusAfterNativeDialog(loadControl));

  // When a text area takes the focus, WebKitGTK 2.54 tells screen readers of the caret placed in
  // it at once, but of the focus only at the next rendering of the page; Orca 48 takes a caret
  // event that comes first for a silent move of its own and then passes over the focus as one it
  // already knows, so a Tab into the answer field was mostly heard as nothing. Bringing style and
  // layout up to date while the focus event runs, before the caret is placed, lets the web view
  // tell of the focus first; the rendering that follows has that work done already. Once these
  // versions are gone, this can go.
  elements.pastedText.addEventListener('focus', () => {
    void elements.pastedText.offsetHeight;
  });

  // WebKitGTK 2.50 and 2.54 keep what an accessible object was when it was made: one made while a
  // modal dialog was open (the information dialog at every first start) names the document as its
  // parent, whatever lies between, and a name taken from the element's text or aria-label stays
  // the one it had then. Orca 43 orders the objects by their parents when it moves to the next
  // heading (H), and so reached only the headings of the first region; it keeps every name it
  // once read, and so spoke the old language's names after a switch. So the web view is made to
  // make objects anew by putting elements back in their own places: nothing moves on the screen,
  // and every element keeps its state. Every part of the page is renewed when the dialog that
  // opened at start closes and after each language switch (not at every dialog's close: each
  // renewed object is an event that the screen reader works through). In the part where the focus
  // rests only the named controls beside it are renewed, as a moved element loses the focus (the
  // names of the language buttons and of the dialogs' openers never change). Once these versions
  // are gone, this can go.
  const NAMED = 'a[href], button, summary, textarea, [role="button"], [role="group"], [data-i18n-aria-label]';
  function putBack(element) {
    element.parentNode.insertBefore(element, element.nextSibling);
  }
  function renewNamedControls(part, focused) {
    for (const element of part.querySelectorAll(NAMED)) {
      if (!element.contains(focused) && !element.closest('dialog')) putBack(element);
    }
  }
  function renewAccessibleObjects() {
    const focused = document.activeElement;
    for (const part of [...document.body.children]) {
      if (part.matches('dialog, script')) continue;
      if (part.contains(focused)) renewNamedControls(part, focused);
      else putBack(part);
    }
  }
  // Orca 43's script for WebKitGTK pages keeps, as the place of the caret, the last text object
  // whose caret moved other than by Tab, and passes over that object's focus in silence: once the
  // user had pasted or typed in the answer field, a Tab back into it was heard as nothing. A
  // moment after the field has lost the focus to another element it is therefore put back in its
  // place, so that the web view makes its object anew, with its text and selection kept. Not at
  // once: Orca 48 was seen to say nothing of the next control when the field's object went while
  // it was still taking in that move. Not while it holds more than LONG_TEXT characters, as a
  // text area put back is laid out anew with all its text (1.8 s without a frame for a 2 MiB
  // answer, WebKitGTK 2.50), and not while it has the focus again, or still has it in a window
  // that has lost the focus. Answers: Orca 43 (Debian 12); Orca 48 has no such check. Once it is
  // gone, this can go.
  const LONG_TEXT = 100000;
  const FIELD_RENEWAL_DELAY_MS = 1000;
  function renewAnswerField() {
    const field = elements.pastedText;
    if (document.activeElement === field || field.value.length > LONG_TEXT) return;
    const { selectionStart, selectionEnd, selectionDirection } = field;
    putBack(field);
    field.setSelectionRange(selectionStart, selectionEnd, selectionDirection);
  }
  let fieldRenewalTimer = null;
  elements.pastedText.addEventListener('blur', () => {
    if (fieldRenewalTimer !== null) global.clearTimeout(fieldRenewalTimer);
    fieldRenewalTimer = global.setTimeout(renewAnswerField, FIELD_RENEWAL_DELAY_MS);
  });

  const openAtStart = document.querySelector('dialog[open]');
  if (openAtStart) openAtStart.addEventListener('close', renewAccessibleObjects, { once: true });
  // After localization's own handler, which the page's buttons got first.
  for (const button of document.querySelectorAll('[data-language]')) {
    button.addEventListener('click', renewAccessibleObjects);
  }

  // The summaries of the disclosures are read as buttons that say whether their part is open.
  // Answers: WebKitGTK 2.50 on GTK 3.24, whose accessible tree gives a bare <summary> the role
  // "unknown" and no expandable state (the page gives each summary role="button" and
  // aria-expanded). Can go, with those attributes, once WebKitGTK exposes a summary as an
  // expandable control: the accessibility test's check of the compatibility option's summary
  // (tests/desktop/program-accessibility.test.js) then holds without them.
  for (const summary of document.querySelectorAll('details > summary[aria-expanded]')) {
    const details = summary.parentElement;
    const showState = () => summary.setAttribute('aria-expanded', String(details.open));
    details.addEventListener('toggle', showState);
    showState();
  }

  // WebKitGTK tells screen readers of a live region's change only when an accessible object is
  // inserted into it, not when its text is replaced; an inline element's text counts as its
  // parent's, so the new element is a paragraph of its own. Whatever writes the status line (the
  // controller, or a language switch through its message key), its text is therefore moved at
  // once into a new paragraph; the line's text, key and kind stay as they were written.
  // Answers: WebKitGTK 2.50 (Debian 12) and 2.54 (Debian 13), whose AT-SPI tree sends a
  // children-changed event for an inserted object and no text-changed event for replaced text
  // (Orca 43 and 48 speak neither of a live region by themselves). Can go once every WebKitGTK the
  // program runs on reports a replaced text in a live region: the accessibility test
  // (tests/desktop/program-accessibility.test.js) then reads each status text without it.
  const statusLine = elements.processingStatus;
  const announced = new WeakSet();
  // Orca 43 and 48 speak nothing of WebKitGTK 2.50's and 2.54's live regions, so the desktop host
  // offers its own announcer, which they do speak; each new status text goes there as well. The
  // live region stays for other screen readers and engines, which have no such host command; the
  // host's announcer answers only on the system where the live region is silent, so no text is
  // spoken twice. Once these versions are gone, this call and the host's command can go.
  function announceToHost(words) {
    const bridge = global.hostBridge;
    if (!words || !bridge || typeof bridge.invokeCommand !== 'function') return;
    Promise.resolve(bridge.invokeCommand('announce_status', { text: words })).catch(() => {});
  }
  function insertStatusText() {
    const [only, ...rest] = statusLine.childNodes;
    if (!only || (rest.length === 0 && announced.has(only))) return;
    const text = document.createElement('span');
    text.setAttribute('role', 'paragraph');
    text.textContent = statusLine.textContent;
    announced.add(text);
    statusLine.replaceChildren(text);
    announceToHost(text.textContent);
  }
  if (typeof global.MutationObserver === 'function') {
    new global.MutationObserver(insertStatusText).observe(statusLine,
      { childList: true, characterData: true, subtree: true });
  }
})(typeof window !== 'undefined' ? window : globalThis);
