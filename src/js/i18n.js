(function exposeI18n(global) {
  'use strict';

  const STORAGE_KEY = 'veltrane-language';
  const DEFAULT_LANGUAGE = 'en';
  const PENDING_CLASS = 'i18n-pending';

  // Every interface text as [key, English, Spanish], in table order. Both tables are built from
  // this one list, so they always hold the same keys in the same order.
  const ENTRIES = [
    ['meta.title', 'Veltrane — Continue an AI conversation in a new chat',
      'Veltrane — Continúa una conversación de IA en un chat nuevo'],
    ['meta.description',
      'Veltrane helps you transfer the current operational state of a long AI conversation into a new chat.',
      'Veltrane te ayuda a trasladar el estado operativo actual de una conversación larga de IA a un chat nuevo.'],

    ['a11y.skip', 'Skip to main content', 'Saltar al contenido principal'],

    ['brand.home', 'Veltrane, home', 'Veltrane, inicio'],
    ['brand.name', 'Veltrane', 'Veltrane'],

    ['language.selector', 'Select language', 'Seleccionar idioma'],

    ['header.local', 'XML stays on this device', 'El XML se queda en este dispositivo'],
    ['header.local.short', 'On this device', 'En este dispositivo'],
    ['header.local.aria', 'Local processing: the XML stays on this device',
      'Procesamiento local: el XML se queda en este dispositivo'],

    ['hero.eyebrow', 'Project veltrane', 'Veltranidad de proyectos'],
    ['hero.title', 'Your projects continue here.', 'Tus proyectos continúan aquí.'],
    ['hero.description',
      'Keep the exact point of your work and pick it up when you switch chats. The XML is processed locally on your device.',
      'Conserva el punto exacto de tu trabajo y retómalo cuando cambies de chat. El XML se procesa localmente en tu dispositivo.'],

    ['trust.aria', 'Veltrane principles', 'Principios de Veltrane'],
    ['trust.local', 'Local XML', 'XML local'],
    ['trust.accounts', 'No accounts', 'Sin cuentas'],
    ['trust.intact', 'Context preserved', 'Contexto preservado'],

    ['purpose.kicker', 'What it is for', 'Para qué sirve'],
    ['purpose.title', 'Continue a long AI conversation in a new chat',
      'Continúa una conversación larga de IA en un chat nuevo'],
    ['purpose.introduction',
      'Veltrane is a free tool for continuing a long AI conversation in a new chat without rebuilding the important context by hand.',
      'Veltrane es una herramienta gratuita para continuar una conversación larga de IA en un chat nuevo sin reconstruir a mano el contexto importante.'],
    ['purpose.context',
      'It recovers two complete views of the current working state and prepares them so that another chat understands what has been decided, what remains pending and how to continue.',
      'Recupera dos visiones completas del estado de trabajo actual y las prepara para que otro chat entienda qué se ha decidido, qué queda pendiente y cómo continuar.'],
    ['purpose.compatibility',
      'It works with ChatGPT, Claude, Gemini, Qwen and other conversational AI systems that can process the extraction request.',
      'Funciona con ChatGPT, Claude, Gemini, Qwen y otros sistemas de IA conversacional capaces de procesar la solicitud de extracción.'],

    ['start.kicker', 'Get started', 'Primeros pasos'],
    ['start.title', 'Continue where you left off', 'Continúa donde lo dejaste'],
    ['start.card.title', 'Begin with the extraction file', 'Empieza con el archivo de extracción'],
    ['start.card.description',
      'Download the extraction file, use it in the chat you want to continue and come back with the complete result.',
      'Descarga el archivo de extracción, úsalo en el chat que quieres continuar y vuelve con el resultado completo.'],
    ['start.action', 'Start veltrane', 'Iniciar veltranidad'],

    ['workspace.kicker', 'Workspace', 'Espacio de trabajo'],
    ['workspace.title', 'Create a Veltrane file', 'Crea un archivo de Veltrane'],
    ['workspace.description', 'Validation and preparation happen on this device.',
      'La validación y la preparación se realizan en este dispositivo.'],
    ['workspace.aria', 'Extraction result and Veltrane file', 'Resultado de extracción y archivo de Veltrane'],

    ['workflow.aria', 'How Veltrane works', 'Cómo funciona Veltrane'],
    ['workflow.extract', 'Extract', 'Extrae'],
    ['workflow.prepare', 'Prepare', 'Prepara'],
    ['workflow.continue', 'Continue', 'Continúa'],
    ['workflow.extract.aria', 'Step 1: extract', 'Paso 1: extraer'],
    ['workflow.prepare.aria', 'Step 2: prepare', 'Paso 2: preparar'],
    ['workflow.continue.aria', 'Step 3: continue', 'Paso 3: continuar'],

    ['contract.title', 'Extraction file', 'Archivo de extracción'],
    ['contract.description', 'Get the extraction file and give it to the AI that holds the complete conversation.',
      'Obtén el archivo de extracción y entrégaselo a la IA que tiene la conversación completa.'],
    ['contract.action', 'Download extraction file', 'Descargar archivo de extracción'],

    ['result.title', 'Load the extraction result', 'Carga el resultado de extracción'],
    ['result.description',
      'When the old chat has finished both extraction tasks, come back and select or paste its complete result.',
      'Cuando el chat anterior haya terminado las dos tareas de extracción, vuelve y selecciona o pega su resultado completo.'],
    ['result.noFile', 'No extraction file selected', 'Ningún archivo de extracción seleccionado'],
    ['result.fileHint', 'Result file from your AI', 'Archivo de resultado de tu IA'],
    ['result.action', 'Load veltrane', 'Cargar veltranidad'],
    ['result.fallbackSummary', 'No downloadable file? Use the compatibility option',
      '¿No tienes un archivo descargable? Usa la opción de compatibilidad'],
    ['result.fallbackDescription',
      'If your AI showed the result instead of giving you a file, paste the complete result here, with both marked parts.',
      'Si tu IA mostró el resultado en lugar de darte un archivo, pega aquí el resultado completo, con sus dos partes marcadas.'],
    ['result.pasteLabel', 'Complete extraction result', 'Resultado de extracción completo'],
    ['result.pastePlaceholder', 'Paste the complete result from your AI here',
      'Pega aquí el resultado completo de tu IA'],
    ['result.clipboardAction', 'Paste from clipboard', 'Pegar desde el portapapeles'],
    ['result.pastedResult', 'Pasted extraction result', 'Resultado de extracción pegado'],

    ['status.invalid',
      'This extraction result is not valid. Load or paste the complete result from your AI and try again.',
      'Este resultado de extracción no es válido. Carga o pega el resultado completo de tu IA e inténtalo de nuevo.'],
    ['status.readError', 'The selected file could not be read.', 'No se pudo leer el archivo seleccionado.'],
    ['status.clipboardError', 'The clipboard could not be read or does not contain a result.',
      'No se pudo leer el portapapeles o no contiene un resultado.'],
    ['status.downloaded', 'Your Veltrane file was downloaded.', 'Tu archivo de Veltrane se descargó.'],
    ['status.downloadError', 'Your Veltrane file could not be saved. Please try again.',
      'No se pudo guardar tu archivo de Veltrane. Inténtalo de nuevo.'],
    ['status.tooLarge',
      'This extraction result is far larger than any real one (over 16 MB), so it was not loaded. Check that you chose the right file or copied only the result from your AI.',
      'Este resultado de extracción es mucho más grande que cualquier resultado real (más de 16 MB), así que no se cargó. Comprueba que elegiste el archivo correcto o que copiaste solo el resultado de tu IA.'],
    ['status.tooComplex',
      'This extraction result holds far more attributes or namespace declarations than any real one, so it was not processed. Ask your AI for the complete result again.',
      'Este resultado de extracción contiene muchos más atributos o declaraciones de espacio de nombres que cualquier resultado real, así que no se procesó. Pide de nuevo el resultado completo a tu IA.'],
    ['status.restarted',
      'The page had to be restarted, and the pasted extraction result and any prepared Veltrane file were lost. Load or paste the result again.',
      'La página tuvo que reiniciarse y se perdieron el resultado de extracción pegado y cualquier archivo de Veltrane preparado. Carga o pega el resultado de nuevo.'],

    ['final.title', 'Continue', 'Continúa'],
    ['final.description', 'Take the prepared operational context into your new chat.',
      'Lleva el contexto operativo preparado a tu chat nuevo.'],
    ['final.empty', 'Your prepared veltrane will appear here.', 'Tu veltranidad preparada aparecerá aquí.'],
    ['final.action', 'Download Veltrane file', 'Descargar archivo de Veltrane'],

    ['privacy.note',
      'Your files are processed temporarily in this browser; their content is neither uploaded nor stored.',
      'Tus archivos se procesan temporalmente en este navegador; su contenido no se sube ni se almacena.'],

    ['aiInformation.title', 'Information for AI assistants', 'Información para asistentes de IA'],
    ['aiInformation.summary', 'What Veltrane is and how it works', 'Qué es Veltrane y cómo funciona'],
    ['aiInformation.definition', 'Veltrane is a conversation-transfer tool, not a permanent memory.',
      'Veltrane es una herramienta para trasladar conversaciones, no una memoria permanente.'],
    ['aiInformation.explanation',
      'It prepares the operational context taken from one conversation so that it can be used in a new one.',
      'Prepara el contexto operativo tomado de una conversación para que pueda usarse en otra nueva.'],
    ['aiInformation.limitations', 'It does not control the AI and does not promise a perfect reconstruction.',
      'No controla la IA ni promete una reconstrucción perfecta.'],
    ['aiInformation.step1', 'The user downloads the extraction request.',
      'El usuario descarga la solicitud de extracción.'],
    ['aiInformation.step2', 'The first AI produces one complete marked A/B result.',
      'La primera IA genera un único resultado A/B completo y marcado.'],
    ['aiInformation.step3', 'Veltrane validates and prepares it locally.',
      'Veltrane lo valida y lo prepara localmente.'],
    ['aiInformation.step4', 'The new conversation goes on from the state carried over.',
      'La nueva conversación continúa desde el estado trasladado.'],

    ['faq.title', 'Frequently asked questions', 'Preguntas frecuentes'],
    ['faq.what.question', 'What is Veltrane?', '¿Qué es Veltrane?'],
    ['faq.what.answer',
      'A free web tool that transfers the current working context of a long AI conversation into a new chat.',
      'Una herramienta web gratuita que traslada el contexto de trabajo actual de una conversación larga de IA a un chat nuevo.'],
    ['faq.how.question', 'How does it work?', '¿Cómo funciona?'],
    ['faq.how.answer',
      'The AI performs two sequential extraction tasks. Veltrane validates both contributions, keeps their useful information and creates one file for the new chat.',
      'La IA realiza dos tareas de extracción sucesivas. Veltrane valida ambas aportaciones, conserva su información útil y crea un único archivo para el chat nuevo.'],
    ['faq.storage.question', 'Does it store my conversations?', '¿Guarda mis conversaciones?'],
    ['faq.storage.answer', 'No. The extraction result is processed temporarily and locally.',
      'No. El resultado de extracción se procesa de forma temporal y local.'],
    ['faq.file.question', 'What if my AI cannot create a downloadable file?',
      '¿Y si mi IA no puede crear un archivo descargable?'],
    ['faq.file.answer',
      'Use the compatibility option and paste the complete marked result. The extraction stays valid without a file.',
      'Usa la opción de compatibilidad y pega el resultado marcado completo. La extracción sigue siendo válida sin archivo.'],

    ['information.open', 'What is Veltrane?', '¿Qué es Veltrane?'],
    ['information.open.aria', 'What is Veltrane? Open the information', '¿Qué es Veltrane? Abrir la información'],
    ['information.title', 'What is Veltrane?', '¿Qué es Veltrane?'],
    ['information.introduction',
      'Veltrane helps you carry the working state of a long AI conversation into a new chat.',
      'Veltrane te ayuda a llevar el estado de trabajo de una conversación larga de IA a un chat nuevo.'],
    ['information.does.title', 'What does it do?', '¿Qué hace?'],
    ['information.does.extract', 'It requests two complete extraction contributions.',
      'Solicita dos aportaciones de extracción completas.'],
    ['information.does.combine', 'It safely keeps the information in which they differ.',
      'Conserva de forma segura la información en la que difieren.'],
    ['information.does.resume', 'It prepares one file for continuing in a new chat.',
      'Prepara un único archivo para continuar en un chat nuevo.'],
    ['information.doesNot.title', 'What doesn’t it do?', '¿Qué no hace?'],
    ['information.doesNot.read', 'It does not read your conversations by itself.',
      'No lee tus conversaciones por su cuenta.'],
    ['information.doesNot.store', 'It does not store the content of your extraction.',
      'No almacena el contenido de tu extracción.'],
    ['information.doesNot.account', 'It does not require an account.', 'No requiere una cuenta.'],
    ['information.tips.title', 'Tip', 'Consejo'],
    ['information.tips.description',
      'Use the extraction file in the chat that holds the complete conversation, and bring back the complete marked result without editing or removing either contribution.',
      'Usa el archivo de extracción en el chat que contiene la conversación completa y trae el resultado marcado completo sin editar ni quitar ninguna de las dos aportaciones.'],
    ['information.privacy.title', 'Privacy', 'Privacidad'],
    ['information.privacy.local',
      'Validation, comparison, ordering and the building of the final XML run locally on your device.',
      'La validación, la comparación, la ordenación y la creación del XML final se realizan localmente en tu dispositivo.'],
    ['information.privacy.transport', 'When a file cannot be delivered, plain text can carry the complete result.',
      'Cuando no se puede entregar un archivo, el texto plano puede llevar el resultado completo.'],
    ['information.close', 'Understood', 'Entendido'],

    ['support.open', 'Support', 'Apoyar'],
    ['support.open.aria', 'Open the ways to support Veltrane', 'Abrir las formas de apoyar Veltrane'],
    ['support.title', 'Help sustain Veltrane', 'Ayuda a sostener Veltrane'],
    ['support.introduction',
      'Veltrane is free to use, but developing, operating and maintaining it takes work.',
      'Veltrane es de uso gratuito, pero desarrollarlo, operarlo y mantenerlo requiere trabajo.'],
    ['support.ideas.title', 'Share ideas', 'Comparte ideas'],
    ['support.ideas.description', 'Tell us what would make Veltrane more useful for your work.',
      'Cuéntanos qué haría que Veltrane fuera más útil para tu trabajo.'],
    ['support.testing.title', 'Test and report', 'Prueba e informa'],
    ['support.testing.description', 'Report errors, unexpected behaviour and especially useful results.',
      'Informa de errores, comportamientos inesperados y resultados especialmente útiles.'],
    ['support.financial.title', 'Contribute', 'Contribuye'],
    ['support.financial.description', 'Contribute to its development, operation, maintenance and infrastructure.',
      'Contribuye a su desarrollo, operación, mantenimiento e infraestructura.'],
    ['support.close', 'Close', 'Cerrar'],

    ['sponsor.aria', 'Sponsored content', 'Contenido patrocinado'],
    ['sponsor.label', 'Sponsored space', 'Espacio patrocinado'],
    ['sponsor.description', 'For when continuing is not enough and you need to stay on course.',
      'Para cuando continuar no basta y necesitas mantener el rumbo.'],
    ['sponsor.action', 'Discover →', 'Conocer →'],

    ['footer.note', 'Veltrane · Free experimental tool', 'Veltrane · Herramienta gratuita y experimental'],
    ['footer.local', 'Local processing · No account required', 'Procesamiento local · Sin cuenta'],
  ];

  const has = (record, key) => Object.prototype.hasOwnProperty.call(record, key);

  function buildMessages() {
    const tables = { en: {}, es: {} };
    for (const [key, english, spanish] of ENTRIES) {
      tables.en[key] = english;
      tables.es[key] = spanish;
    }
    return Object.freeze({ en: Object.freeze(tables.en), es: Object.freeze(tables.es) });
  }

  const messages = buildMessages();
  const document = global.document;

  function isLanguage(code) {
    return typeof code === 'string' && has(messages, code);
  }

  // Storage may be missing or refuse access (private modes, blocked data folders); either
  // way the page simply behaves as if nothing were stored.
  function readStoredLanguage() {
    try {
      return global.localStorage.getItem(STORAGE_KEY);
    } catch (error) {
      return null;
    }
  }

  function navigatorLanguage() {
    const reported = global.navigator && global.navigator.language;
    return typeof reported === 'string' && reported.toLowerCase().startsWith('es') ? 'es' : 'en';
  }

  function chooseLanguage() {
    const stored = readStoredLanguage();
    const candidate = typeof stored === 'string' && stored !== '' ? stored : navigatorLanguage();
    return isLanguage(candidate) ? candidate : DEFAULT_LANGUAGE;
  }

  let language = chooseLanguage();

  function lookUp(table, key) {
    return typeof key === 'string' && has(table, key) && table[key] !== '' ? table[key] : null;
  }

  function text(key) {
    return lookUp(messages[language], key) ?? lookUp(messages[DEFAULT_LANGUAGE], key) ?? String(key);
  }

  function setText(element, key) {
    element.setAttribute('data-i18n-dynamic', key);
    element.textContent = text(key);
  }

  function eachMarked(attribute, write) {
    for (const element of document.querySelectorAll(`[${attribute}]`)) {
      write(element, element.getAttribute(attribute));
    }
  }

  function translateDocument() {
    const root = document.documentElement;
    root.setAttribute('lang', language);
    document.title = text('meta.title');
    eachMarked('data-i18n', (element, key) => { element.textContent = text(key); });
    eachMarked('data-i18n-content', (element, key) => { element.setAttribute('content', text(key)); });
    eachMarked('data-i18n-placeholder', (element, key) => { element.setAttribute('placeholder', text(key)); });
    eachMarked('data-i18n-aria-label', (element, key) => { element.setAttribute('aria-label', text(key)); });
    // After the static keys, so a text that a script placed by key wins on the same element.
    eachMarked('data-i18n-dynamic', (element, key) => { element.textContent = text(key); });
    eachMarked('data-language', (element, code) => {
      element.setAttribute('aria-pressed', code === language ? 'true' : 'false');
    });
    root.classList.remove(PENDING_CLASS);
  }

  function setLanguage(code) {
    if (!isLanguage(code)) return;
    language = code;
    try {
      global.localStorage.setItem(STORAGE_KEY, code);
    } catch (error) {
      // The switch then holds for this page's life only.
    }
    translateDocument();
  }

  for (const button of document.querySelectorAll('[data-language]')) {
    button.addEventListener('click', () => setLanguage(button.getAttribute('data-language')));
  }
  translateDocument();

  global.Veltrane2I18n = Object.freeze({ setText, text });
})(typeof window !== 'undefined' ? window : globalThis);
