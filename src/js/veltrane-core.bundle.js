// The resume engine: checks, merges and reorders state documents and builds the resume document.
// Four modules live in one table and are loaded once each; their exports are published together
// as the frozen object Veltrane2Core.
(function exposeVeltrane2Core(global) {
  'use strict';

  // One definition of white space for trimming, blank tests and optional white space inside
  // tags. Written out by code point because the built-in \s and String.prototype.trim are a
  // different list on some engines and must never decide what the format accepts.
  const WHITE_SPACE = new Set([
    0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
    0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
  ]);

  function isWhiteSpaceAt(text, index) {
    return WHITE_SPACE.has(text.charCodeAt(index));
  }

  function trimText(text) {
    let first = 0;
    let last = text.length;
    while (first < last && isWhiteSpaceAt(text, first)) first += 1;
    while (last > first && isWhiteSpaceAt(text, last - 1)) last -= 1;
    return first === 0 && last === text.length ? text : text.slice(first, last);
  }

  // Blank between `from` and `to` without cutting the text out first.
  function isBlankRange(text, from, to) {
    for (let index = from; index < to; index += 1) {
      if (!isWhiteSpaceAt(text, index)) return false;
    }
    return true;
  }

  function isBlank(text) {
    return isBlankRange(text, 0, text.length);
  }

  // The markup tokenizer, shared by the state checks and the section reorder so that both read
  // a document in exactly the same way.

  const GREATER_THAN = 0x3e;
  const SLASH = 0x2f;

  function findMarkupEnd(source, start) {
    if (start < 0) return -1;
    if (source.startsWith('<!--', start)) return endAfter(source, '-->', start + 4);
    if (source.startsWith('<![CDATA[', start)) return endAfter(source, ']]>', start + 9);
    if (source.startsWith('<?', start)) return endAfter(source, '?>', start + 2);
    let quote = 0;
    let depth = 0;
    for (let index = start + 1; index < source.length; index += 1) {
      const code = source.charCodeAt(index);
      if (quote !== 0) {
        if (code === quote) quote = 0;
      } else if (code === 0x22 || code === 0x27) {
        quote = code;
      } else if (code === 0x5b) {
        depth += 1;
      } else if (code === 0x5d) {
        if (depth > 0) depth -= 1;
      } else if (code === GREATER_THAN && depth === 0) {
        return index + 1;
      }
    }
    return -1;
  }

  function endAfter(source, terminator, from) {
    const found = source.indexOf(terminator, from);
    return found === -1 ? -1 : found + terminator.length;
  }

  function isNameStart(code) {
    return code === 0x3a || code === 0x5f || (code >= 0x41 && code <= 0x5a) ||
      (code >= 0x61 && code <= 0x7a);
  }

  function isNameChar(code) {
    return isNameStart(code) || (code >= 0x30 && code <= 0x39) || code === 0x2e || code === 0x2d;
  }

  // "/" then optional white space then the final ">" of the tag text source[start, end).
  function endsAsEmptyElement(source, start, end) {
    let index = end - 2;
    while (index > start && isWhiteSpaceAt(source, index)) index -= 1;
    return index > start && source.charCodeAt(index) === SLASH;
  }

  // Reads the element tag at `start` into `tag` without cutting any text out, so that a walk
  // over a large document allocates nothing per tag. False when no element token starts there.
  function scanElementTag(source, start, tag) {
    if (start < 0 || source.startsWith('<!', start) || source.startsWith('<?', start)) return false;
    const closing = source.charCodeAt(start + 1) === SLASH;
    const nameStart = start + (closing ? 2 : 1);
    let nameEnd = nameStart;
    if (nameEnd < source.length && isNameStart(source.charCodeAt(nameEnd))) {
      nameEnd += 1;
      while (nameEnd < source.length && isNameChar(source.charCodeAt(nameEnd))) nameEnd += 1;
    }
    // An unreadable name is decided before the end is looked for: the token is nothing either
    // way, and the caller's skip then scans the markup only once.
    if (nameEnd === nameStart) return false;
    const end = findMarkupEnd(source, start);
    if (end === -1) return false;
    tag.closing = closing;
    tag.nameStart = nameStart;
    tag.nameEnd = nameEnd;
    tag.end = end;
    tag.selfClosing = !closing && endsAsEmptyElement(source, start, end);
    return true;
  }

  function readElementToken(source, start) {
    const tag = {};
    if (!scanElementTag(source, start, tag)) return null;
    return {
      closing: tag.closing,
      end: tag.end,
      name: source.slice(tag.nameStart, tag.nameEnd),
      raw: source.slice(start, tag.end),
      selfClosing: tag.selfClosing,
    };
  }

  // The first opening element tag of the text, with its position; null when there is none.
  function findRootToken(source) {
    let cursor = source.indexOf('<');
    while (cursor !== -1) {
      const token = readElementToken(source, cursor);
      if (token !== null && !token.closing) {
        return {
          closing: token.closing, end: token.end, name: token.name, raw: token.raw,
          selfClosing: token.selfClosing, start: cursor,
        };
      }
      const end = token === null ? findMarkupEnd(source, cursor) : token.end;
      if (end === -1) return null;
      cursor = source.indexOf('<', end);
    }
    return null;
  }

  function hasName(source, tag, name) {
    return tag.nameEnd - tag.nameStart === name.length && source.startsWith(name, tag.nameStart);
  }

  // One walk over the root's content from just past its opening tag. Calls `onChild` with each
  // complete direct child. Returns the root's closing tag as {start, end}, or a failure word:
  // 'unterminated' for markup without an end, 'unclosed' when the closing tag never comes.
  function walkDirectChildren(source, root, onChild) {
    const tag = { closing: false, nameStart: 0, nameEnd: 0, end: 0, selfClosing: false };
    let depth = 0;
    let childStart = 0;
    let childInnerStart = 0;
    let childNameEnd = 0;
    let cursor = source.indexOf('<', root.end);
    while (cursor !== -1) {
      let next;
      if (!scanElementTag(source, cursor, tag)) {
        next = findMarkupEnd(source, cursor);
        if (next === -1) return 'unterminated';
      } else {
        next = tag.end;
        if (depth === 0) {
          if (tag.closing) {
            if (hasName(source, tag, root.name)) return { start: cursor, end: tag.end };
          } else if (tag.selfClosing) {
            onChild(childRecord(source, cursor, tag.nameEnd, tag.end, tag.end, tag.end));
          } else {
            childStart = cursor;
            childNameEnd = tag.nameEnd;
            childInnerStart = tag.end;
            depth = 1;
          }
        } else if (tag.closing) {
          depth -= 1;
          if (depth === 0) {
            onChild(childRecord(source, childStart, childNameEnd, childInnerStart, tag.end, cursor));
          }
        } else if (!tag.selfClosing) {
          depth += 1;
        }
      }
      cursor = source.indexOf('<', next);
    }
    return 'unclosed';
  }

  function childRecord(source, start, nameEnd, innerStart, end, innerEnd) {
    return Object.freeze({
      innerStart,
      name: source.slice(start + 1, nameEnd),
      opening: source.slice(start, innerStart),
      start,
      end,
      innerEnd,
    });
  }

  // Module "comparative-engine": the state document checks, the merge and its serialization.
  function comparativeEngineModule(module) {
    const COMPARATIVE_ENGINE_VERSION = '2.0';
    const ROOT_NAME = 'veltrane_state';
    const REGRESSIONS = 'regressions_to_avoid';
    const TOP_LEVEL_ORDER = Object.freeze([
      'work_identity', 'current_objective', 'current_state', 'active_decisions',
      'decision_rationale', 'active_constraints', 'relevant_completed_work', 'known_results',
      'open_items', REGRESSIONS, 'immediate_next_step', 'critical_references',
    ]);
    const TOP_LEVEL_NAMES = new Set(TOP_LEVEL_ORDER);
    const PREFIX = 'Invalid veltrane_state XML: ';

    function fail(message) {
      throw new TypeError(PREFIX + message);
    }

    function locateRoot(source) {
      return findRootToken(source);
    }

    function assertPlainTag(opening, name) {
      const head = '<' + name;
      let plain = opening.startsWith(head);
      if (plain) {
        let index = head.length;
        while (index < opening.length && isWhiteSpaceAt(opening, index)) index += 1;
        if (opening.charCodeAt(index) === SLASH) index += 1;
        plain = index === opening.length - 1 && opening.charCodeAt(index) === GREATER_THAN;
      }
      if (!plain) fail(name + ' contains attributes or namespace syntax');
    }

    function assertDocumentPrefix(source, rootStart) {
      let from = 0;
      while (from < rootStart && isWhiteSpaceAt(source, from)) from += 1;
      if (source.startsWith('<?xml', from)) {
        const close = source.indexOf('?>', from + 5);
        if (close !== -1 && close + 2 <= rootStart) from = close + 2;
        else from = 0;
      } else {
        from = 0;
      }
      if (!isBlankRange(source, from, rootStart)) {
        fail('content before the root is outside the frozen schema');
      }
    }

    function locateDirectChildren(source, root) {
      const children = [];
      const outcome = walkDirectChildren(source, root, (child) => children.push(child));
      if (outcome === 'unterminated') fail('unterminated markup');
      if (outcome === 'unclosed') fail('missing root closing element');
      return { children, rootClose: outcome };
    }

    function assertWhitespaceGaps(source, root, children, rootClose) {
      let cursor = root.end;
      for (const child of children) {
        if (!isBlankRange(source, cursor, child.start)) {
          fail('non-element content appears between top-level sections');
        }
        cursor = child.end;
      }
      if (!isBlankRange(source, cursor, rootClose.start)) {
        fail('non-element content appears after the final top-level section');
      }
      if (!isBlankRange(source, rootClose.end, source.length)) {
        fail('content appears after the root element');
      }
    }

    function parseRegressionItems(inner) {
      if (isBlank(inner)) return Object.freeze([]);
      const wrapped = '<' + REGRESSIONS + '>' + inner + '</' + REGRESSIONS + '>';
      const root = locateRoot(wrapped);
      const { children, rootClose } = locateDirectChildren(wrapped, root);
      assertWhitespaceGaps(wrapped, root, children, rootClose);
      const items = [];
      for (const child of children) {
        if (child.name !== 'regression') {
          fail(REGRESSIONS + ' contains an element other than regression');
        }
        assertPlainTag(child.opening, 'regression');
        items.push(wrapped.slice(child.start, child.end));
      }
      return Object.freeze(items);
    }

    function parseState(xml, validateXml, inputName) {
      if (typeof xml !== 'string' || isBlank(xml)) {
        fail(inputName + ' must be a non-empty XML string');
      }
      try {
        validateXml(xml);
      } catch (error) {
        throw new TypeError(PREFIX + inputName + ' failed XML validation', { cause: error });
      }
      const root = locateRoot(xml);
      if (root === null || root.name !== ROOT_NAME || root.selfClosing) {
        fail('root must be ' + ROOT_NAME);
      }
      assertPlainTag(root.raw, ROOT_NAME);
      assertDocumentPrefix(xml, root.start);
      const { children, rootClose } = locateDirectChildren(xml, root);
      assertWhitespaceGaps(xml, root, children, rootClose);
      const sections = new Map();
      for (const child of children) {
        if (!TOP_LEVEL_NAMES.has(child.name)) fail('unknown top-level element ' + child.name);
        if (sections.has(child.name)) fail('duplicate top-level element ' + child.name);
        assertPlainTag(child.opening, child.name);
        const empty = endsAsEmptyElement(child.opening, 0, child.opening.length);
        sections.set(child.name, empty ? '' : xml.slice(child.innerStart, child.innerEnd));
      }
      const regressions = parseRegressionItems(sections.get(REGRESSIONS) || '');
      return Object.freeze({ regressions, sections });
    }

    // Order by UTF-16 code units, the order of the language's own string comparison.
    function compareText(left, right) {
      if (left < right) return -1;
      return left > right ? 1 : 0;
    }

    // Sorting first lets exact duplicates be dropped as neighbours, without hashing large texts.
    function distinctSorted(values) {
      const sorted = values.filter((value) => value.length > 0).sort(compareText);
      return sorted.filter((value, index) => index === 0 || value !== sorted[index - 1]);
    }

    function mergeRegressions(stateA, stateB) {
      return distinctSorted([...stateA.regressions, ...stateB.regressions]).join('\n');
    }

    function mergeGenericSection(name, stateA, stateB, conflicts) {
      const variants = distinctSorted([
        stateA.sections.get(name) || '', stateB.sections.get(name) || '',
      ]);
      if (variants.length === 2) {
        conflicts.push(Object.freeze({ kind: 'distinct-content', section: name }));
      }
      return variants.join('\n');
    }

    function serialize(sections) {
      const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<' + ROOT_NAME + '>'];
      for (const name of TOP_LEVEL_ORDER) {
        const text = sections.get(name);
        if (text) lines.push('  <' + name + '>', text, '  </' + name + '>');
      }
      lines.push('</' + ROOT_NAME + '>');
      return lines.join('\n');
    }

    function createComparativeEngine(options) {
      const validateXml = options == null ? undefined : options.validateXml;
      if (typeof validateXml !== 'function') {
        throw new TypeError('Comparative Engine requires validateXml');
      }
      function merge(xmlA, xmlB) {
        const stateA = parseState(xmlA, validateXml, 'Input A');
        const stateB = parseState(xmlB, validateXml, 'Input B');
        const conflicts = [];
        const merged = new Map();
        for (const name of TOP_LEVEL_ORDER) {
          const text = name === REGRESSIONS
            ? mergeRegressions(stateA, stateB)
            : mergeGenericSection(name, stateA, stateB, conflicts);
          if (text.length > 0) merged.set(name, text);
        }
        const stateXml = serialize(merged);
        validateXml(stateXml);
        return Object.freeze({ conflicts: Object.freeze(conflicts), stateXml });
      }
      return Object.freeze({ merge });
    }

    module.exports = Object.freeze({
      COMPARATIVE_ENGINE_VERSION, TOP_LEVEL_ORDER, createComparativeEngine,
    });
  }

  // Module "pcre": moves whole sections into the order every resume document shows.
  function pcreModule(module) {
    const PCRE_V1_ORDER = Object.freeze([
      'work_identity', 'current_objective', 'active_constraints', 'active_decisions',
      'relevant_completed_work', 'known_results', 'current_state', 'open_items',
      'critical_references', 'immediate_next_step',
    ]);
    const CANONICAL_NAMES = new Set(PCRE_V1_ORDER);

    function locateRootOpening(source) {
      return findRootToken(source);
    }

    // The direct child blocks, or null when the text is not a complete document: then the
    // caller hands it back untouched rather than guessing where its sections end.
    function locateDirectBlocks(source, root) {
      const blocks = [];
      const outcome = walkDirectChildren(source, root,
        (child) => blocks.push({ name: child.name, start: child.start, end: child.end }));
      return typeof outcome === 'string' ? null : blocks;
    }

    function orderBlocks(blocks) {
      const ordered = [];
      for (const name of PCRE_V1_ORDER) {
        for (const block of blocks) if (block.name === name) ordered.push(block);
      }
      for (const block of blocks) if (!CANONICAL_NAMES.has(block.name)) ordered.push(block);
      return ordered;
    }

    function composeReorderedXml(source, blocks, ordered) {
      if (blocks.length === 0) return source;
      const parts = [source.slice(0, blocks[0].start)];
      for (let slot = 0; slot < blocks.length; slot += 1) {
        const gapEnd = slot + 1 < blocks.length ? blocks[slot + 1].start : source.length;
        parts.push(source.slice(ordered[slot].start, ordered[slot].end),
          source.slice(blocks[slot].end, gapEnd));
      }
      return parts.join('');
    }

    function reorder(xmlSource) {
      if (typeof xmlSource !== 'string') return xmlSource;
      const root = locateRootOpening(xmlSource);
      if (root === null) return xmlSource;
      const blocks = locateDirectBlocks(xmlSource, root);
      if (blocks === null) return xmlSource;
      return composeReorderedXml(xmlSource, blocks, orderBlocks(blocks));
    }

    module.exports = Object.freeze({ reorder });
  }

  // Module "browser-xml-codec": the one place where text is parsed as XML, by the platform's
  // own parser and serializer.
  function browserXmlCodecModule(module) {
    const DOCTYPE = /<!doctype/i;
    // Anything outside XML's characters: the C0 controls but tab, LF and CR, a surrogate that is
    // not half of a pair, U+FFFE and U+FFFF. Not every parser refuses these: one replaces an
    // unpaired surrogate, another stops at it without a report and keeps what it had so far.
    const NON_XML_CHARACTER = /[^\t\n\r\x20-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/u;
    // Appended to every text before it is parsed. A processing instruction may follow the root
    // element, so a text is well-formed exactly when the text with the mark after it is and the
    // mark is read as a node of its own. It is then the document's last node, which it is only
    // when the parser got through the whole text.
    const END_TARGET = 'veltrane-codec-end';
    const END_MARK = '<?' + END_TARGET + '?>';
    const PROCESSING_INSTRUCTION_NODE = 7;
    const REPORT_NAME = 'parsererror';
    const REPORT_SUFFIX = ':' + REPORT_NAME;
    // The platforms' parsers check each new attribute against the element's earlier ones and
    // look each prefix up through every declaration in scope, so their time grows with the
    // square of these counts: 100,000 attributes on one element or 30,000 namespace
    // declarations in one document hold the page for seconds, a million for many minutes. A
    // state document uses a handful of each, so a text with more than these limits is refused
    // before any parse; at the limits every parse stays well under a second.
    const MARKUP_LIMITS = Object.freeze({ attributesPerElement: 256, namespaceDeclarations: 1000 });
    const LIMIT_MESSAGE =
      'El archivo tiene demasiados atributos en un elemento o demasiadas declaraciones de espacio de nombres.';
    const limitErrors = new WeakSet();

    function isConstructor(candidate) {
      if (typeof candidate !== 'function') return false;
      try {
        // Asks whether `candidate` could be used with new, without calling it.
        Reflect.construct(String, [], candidate);
        return true;
      } catch (error) {
        return false;
      }
    }

    function isTagNameEnd(code) {
      return code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d || code === SLASH ||
        code === GREATER_THAN;
    }

    // parsererror, alone or behind one prefix: the tags from which the text itself makes an
    // element of that local name.
    function isReportName(name) {
      if (name === REPORT_NAME) return true;
      const colon = name.indexOf(':');
      return colon > 0 && colon === name.length - REPORT_SUFFIX.length && name.endsWith(REPORT_SUFFIX);
    }

    // How many elements with the local name parsererror the text itself opens. Comments, CDATA
    // sections, processing instructions and attribute values are passed over as the tokenizer
    // passes them, so that a mere mention is not counted; a tag without an end stops the count,
    // since such a text fails anyway.
    function countReportTags(source) {
      if (source.indexOf(REPORT_NAME) === -1) return 0;
      let count = 0;
      let cursor = source.indexOf('<');
      while (cursor !== -1) {
        const end = findMarkupEnd(source, cursor);
        if (end === -1) break;
        const next = source.charCodeAt(cursor + 1);
        if (next !== 0x21 && next !== 0x3f && next !== SLASH) {
          let nameEnd = cursor + 1;
          while (nameEnd < end && !isTagNameEnd(source.charCodeAt(nameEnd))) nameEnd += 1;
          if (isReportName(source.slice(cursor + 1, nameEnd))) count += 1;
        }
        cursor = source.indexOf('<', end);
      }
      return count;
    }

    function isXmlSpaceAt(text, index) {
      const code = text.charCodeAt(index);
      return code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d;
    }

    // Occurrences of `word` in the text, counted up to `enough`.
    function countUpTo(text, word, enough) {
      let count = 0;
      let from = text.indexOf(word);
      while (from !== -1 && count < enough) {
        count += 1;
        from = text.indexOf(word, from + word.length);
      }
      return count;
    }

    // The attribute whose "=" stands at `equals` is a namespace declaration: xmlns or xmlns:x.
    function declaresNamespace(source, tagStart, equals) {
      let nameEnd = equals;
      while (nameEnd > tagStart && isXmlSpaceAt(source, nameEnd - 1)) nameEnd -= 1;
      let nameStart = nameEnd;
      while (nameStart > tagStart && !isXmlSpaceAt(source, nameStart - 1)) nameStart -= 1;
      const length = nameEnd - nameStart;
      return source.startsWith('xmlns', nameStart) &&
        (length === 5 || (length > 6 && source.charCodeAt(nameStart + 5) === 0x3a));
    }

    // Counts the attributes of the element tag at `start` and the namespace declarations among
    // them (when `watchNamespaces`): true when either goes over its limit. `counts.end` becomes
    // the position just past the tag, or -1 when it has no end.
    function tagExceedsLimits(source, start, watchNamespaces, counts) {
      const { attributesPerElement, namespaceDeclarations } = MARKUP_LIMITS;
      let attributes = 0;
      counts.end = -1;
      for (let index = start + 1; index < source.length; index += 1) {
        const code = source.charCodeAt(index);
        if (code === 0x22 || code === 0x27) {
          index = source.indexOf(code === 0x22 ? '"' : "'", index + 1);
          if (index === -1) return false;
        } else if (code === 0x3d) {
          attributes += 1;
          if (attributes > attributesPerElement) return true;
          if (watchNamespaces && declaresNamespace(source, start, index)) {
            counts.declarations += 1;
            if (counts.declarations > namespaceDeclarations) return true;
          }
        } else if (code === GREATER_THAN) {
          counts.end = index + 1;
          return false;
        }
      }
      return false;
    }

    // One linear walk over the text's markup: true when an element tag holds more attributes,
    // or the text more namespace declarations, than the limits allow. Comments, CDATA sections
    // and processing instructions are passed over as the tokenizer passes them. An attribute
    // takes at least five characters (a space, a name, "=" and two quotes) and "<" cannot stand
    // inside a tag, so a tag that lies closer than that many characters per attribute to the
    // next "<" is passed over without reading it; text is skipped likewise. That leaves a small
    // part of the cost of a parse. A "<" inside an attribute value would hide part of a tag
    // from the walk, but every parser stops at once at that error. A tag without an end stops
    // the walk: the parser refuses such a text after reading it once.
    function exceedsMarkupLimits(source) {
      const { attributesPerElement, namespaceDeclarations } = MARKUP_LIMITS;
      const shortestOverLimit = 5 * (attributesPerElement + 1);
      // Without enough mentions of xmlns anywhere, no tag needs reading for its declarations.
      const watchNamespaces = countUpTo(source, 'xmlns', namespaceDeclarations + 1) > namespaceDeclarations;
      const counts = { declarations: 0, end: -1 };
      let cursor = source.indexOf('<');
      while (cursor !== -1) {
        const next = source.charCodeAt(cursor + 1);
        if (next === 0x21 || next === 0x3f) {
          const end = findMarkupEnd(source, cursor);
          if (end === -1) return false;
          cursor = source.indexOf('<', end);
          continue;
        }
        const following = source.indexOf('<', cursor + 1);
        const span = (following === -1 ? source.length : following) - cursor;
        if (next !== SLASH && (watchNamespaces || span > shortestOverLimit)) {
          if (tagExceedsLimits(source, cursor, watchNamespaces, counts)) return true;
          if (counts.end === -1) return false;
          cursor = source.indexOf('<', counts.end);
        } else {
          cursor = following;
        }
      }
      return false;
    }

    function refuseLimits() {
      const error = new RangeError(LIMIT_MESSAGE);
      limitErrors.add(error);
      throw error;
    }

    // True when the error, or an error it was caused by, is the codec's refusal of a text over
    // the markup limits: the workspace tells the user so in its own words.
    function isMarkupLimitError(error) {
      const seen = new Set();
      for (let current = error; current != null && typeof current === 'object' && !seen.has(current);
        current = current.cause) {
        if (limitErrors.has(current)) return true;
        seen.add(current);
      }
      return false;
    }

    // A failed parse still yields a document. Where the parser's report goes differs by engine
    // (the whole document, the root's first child, a new root around the text's) and a parser
    // may also stop without any report. So the document is taken as failed when the end mark
    // is not its last node, or when it holds more parsererror elements, in any namespace and
    // anywhere, than the text has tags for: the surplus was made by the parser. A text that holds
    // such an element of its own is therefore accepted.
    function reportsFailure(documentNode, source) {
      const last = documentNode.lastChild;
      if (documentNode.documentElement === null || last === null ||
        last.nodeType !== PROCESSING_INSTRUCTION_NODE || last.target !== END_TARGET || last.data !== '') {
        return true;
      }
      return documentNode.getElementsByTagNameNS('*', REPORT_NAME).item(countReportTags(source)) !== null;
    }

    // What a serializer writes for a carriage return in the document, made the same on every
    // platform and safe to read again. In text it is written as itself, and the next reader's
    // end-of-line handling would turn it into a line feed; in attribute values one platform
    // writes the hexadecimal references &#xD;, &#xA; and &#x9;, the others the decimal ones.
    // So a carriage return outside comments, CDATA sections and processing instructions
    // becomes &#13;, and the hexadecimal references in tags become the decimal ones. Those three
    // kinds of node keep what they hold as written: they have no references, and a serializer
    // writes "&" and "<" in text and attribute values escaped, so no other markup can be
    // mistaken for them.
    const DECIMAL_REFERENCES = new Map([['\r', '&#13;'], ['&#X9;', '&#9;'], ['&#XA;', '&#10;'], ['&#XD;', '&#13;']]);
    const TAG_REFERENCE = /\r|&#x[9ad];/gi;
    const CARRIAGE_RETURN = /\r/g;

    function toDecimalReference(found) {
      return DECIMAL_REFERENCES.get(found.toUpperCase());
    }

    function isRawNodeAt(text, start) {
      return text.startsWith('<!--', start) || text.startsWith('<![CDATA[', start) || text.startsWith('<?', start);
    }

    function writeReferencesAlike(serialized) {
      if (serialized.indexOf('\r') === -1 && serialized.indexOf('&#x') === -1) return serialized;
      const parts = [];
      let cursor = 0;
      while (cursor < serialized.length) {
        const open = serialized.indexOf('<', cursor);
        const textEnd = open === -1 ? serialized.length : open;
        if (textEnd > cursor) parts.push(serialized.slice(cursor, textEnd).replace(CARRIAGE_RETURN, '&#13;'));
        if (open === -1) break;
        let end = findMarkupEnd(serialized, open);
        if (end === -1) end = serialized.length;
        const markup = serialized.slice(open, end);
        parts.push(isRawNodeAt(serialized, open) ? markup : markup.replace(TAG_REFERENCE, toDecimalReference));
        cursor = end;
      }
      return parts.join('');
    }

    function createBrowserXmlCodec(options) {
      const Parser = options == null ? undefined : options.DOMParser;
      const Serializer = options == null ? undefined : options.XMLSerializer;
      if (!isConstructor(Parser) || !isConstructor(Serializer)) {
        throw new TypeError('Browser XML APIs are required.');
      }

      // The last accepted text and its document. The workspace validates the final state and
      // then serializes that same text; parsing is deterministic, so the second parse of a large
      // state is saved. Only one document is held, and never handed out.
      let lastText = null;
      let lastDocument = null;

      function parseXml(xmlText) {
        if (typeof xmlText !== 'string' || isBlank(xmlText)) {
          throw new Error('No hay contenido XML para procesar.');
        }
        if (xmlText === lastText) return lastDocument;
        if (DOCTYPE.test(xmlText)) {
          throw new Error('El archivo contiene una declaración DOCTYPE no permitida.');
        }
        lastText = null;
        lastDocument = null;
        if (NON_XML_CHARACTER.test(xmlText)) throw new Error('El archivo no contiene XML válido.');
        if (exceedsMarkupLimits(xmlText)) refuseLimits();
        const documentNode = new Parser().parseFromString(xmlText + END_MARK, 'application/xml');
        if (reportsFailure(documentNode, xmlText)) throw new Error('El archivo no contiene XML válido.');
        lastText = xmlText;
        lastDocument = documentNode;
        return documentNode;
      }

      function validateXml(xmlText) {
        parseXml(xmlText);
      }

      function serializeRoot(xmlText) {
        return writeReferencesAlike(new Serializer().serializeToString(parseXml(xmlText).documentElement));
      }

      return Object.freeze({ validateXml, serializeRoot });
    }

    module.exports = Object.freeze({ MARKUP_LIMITS, createBrowserXmlCodec, isMarkupLimitError });
  }

  // Module "xml-builder": wraps the instruction and the final state into the resume document.
  function xmlBuilderModule(module) {
    function escapeXmlText(text) {
      return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    }

    function createXmlBuilder(options) {
      const instructions = options == null ? undefined : options.rehydrationInstructions;
      const serializeRoot = options == null ? undefined : options.serializeRoot;
      if (typeof instructions !== 'string' || isBlank(instructions)) {
        throw new Error('Rehydration instructions are required.');
      }
      if (typeof serializeRoot !== 'function') {
        throw new TypeError('XML Builder requires a serializeRoot function.');
      }
      const escapedInstructions = escapeXmlText(trimText(instructions));

      function build(candidate) {
        const state = serializeRoot(candidate == null ? undefined : candidate.stateXml);
        return [
          '<?xml version="1.0" encoding="UTF-8"?>',
          '<veltrane_resume version="1.0">',
          '  <rehydration_instructions>',
          '    <instruction>',
          escapedInstructions,
          '    </instruction>',
          '  </rehydration_instructions>',
          '',
          '  <recovered_state>',
          state,
          '  </recovered_state>',
          '</veltrane_resume>',
        ].join('\n');
      }

      return Object.freeze({ build });
    }

    module.exports = Object.freeze({ createXmlBuilder });
  }

  const factories = new Map([
    ['comparative-engine', comparativeEngineModule],
    ['pcre', pcreModule],
    ['browser-xml-codec', browserXmlCodecModule],
    ['xml-builder', xmlBuilderModule],
  ]);
  const cache = new Map();

  function load(id) {
    if (!factories.has(id)) throw new Error('Unknown bundled module: ' + id);
    if (!cache.has(id)) {
      const module = { exports: {} };
      factories.get(id)(module, module.exports, load);
      cache.set(id, module.exports);
    }
    return cache.get(id);
  }

  const core = {};
  for (const id of factories.keys()) Object.assign(core, load(id));
  global.Veltrane2Core = Object.freeze(core);
  // The loader is the script's completion value: a page drops it, while a test that evaluates
  // the script's text gets it back.
  return load;
})(typeof window !== 'undefined' ? window : globalThis);
