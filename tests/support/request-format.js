'use strict';
// Checks the shipped prompt documents against their layout rules, line by line, so that a stray
// tab, CR, BOM, attribute, comment or wrong indentation is reported with its file and line.
const { JSDOM } = require('jsdom');

const { DOMParser } = new JSDOM('').window;

const DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>';
const NAME = /^[a-z0-9]+(?:_[a-z0-9]+)*$/;
const CDATA_OPEN = '<![CDATA[';
const CDATA_CLOSE = ']]>';

// Every prompt document the program ships, with what its layout allows beyond the common rules.
// Paths of elements are given from the root's children down, joined by "/".
const TEMPLATE = 'accepted_output_interface/structure/veltrane_state';
const REQUEST_DOCUMENTS = Object.freeze([
  {
    file: 'contracts/extraction-v4.2.xml',
    version: '4.2',
    // The requirement lines and the template follow one another directly, one line each.
    tightParents: ['accepted_output_interface/requirements', TEMPLATE],
    inlineTextParents: ['accepted_output_interface/requirements', TEMPLATE,
      `${TEMPLATE}/regressions_to_avoid`],
  },
  { file: 'prompts/rehydration-prh-v1.xml', version: '1.0', extraChars: 'áéíóú¿“”' },
  { file: 'prompts/extraction-baseline.en.xml', version: '1.0' },
  { file: 'contracts/extraction-v2.xml', version: '2.0' },
  { file: 'contracts/extraction-v4.1.xml', version: '4.1' },
  {
    file: 'contracts/extraction-v4.2-execution-bridge-experiment.xml',
    version: '4.2',
    // Its response format keeps the CDATA markers on the lines of the element's own tags.
    inlineCdata: ['output_contract/response_format'],
  },
].map(Object.freeze));

function leadingSpaces(line) {
  return line.length - line.trimStart().length;
}

function hex(ch) {
  return `U+${ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
}

// Returns the list of complaints, each "file:line: message"; an empty list means the text conforms.
function checkRequestDocument(text, profile) {
  const { file, version, extraChars = '', tightParents = [], inlineTextParents = [],
    inlineCdata = [] } = profile;
  const complaints = [];
  const complain = (line, message) => complaints.push(`${file}:${line}: ${message}`);
  const lines = text.split('\n');

  if (text.startsWith('\uFEFF')) complain(1, 'starts with a byte-order mark');
  if (!text.endsWith('\n')) complain(lines.length, 'missing final line end');
  else if (text.endsWith('\n\n')) {
    complain(lines.length - 1, 'empty line after the root\'s closing tag');
  }
  if (text.endsWith('\n')) lines.pop();

  // Character rules hold everywhere, CDATA included.
  lines.forEach((line, i) => {
    if (line.includes('\r')) complain(i + 1, 'CR line end');
    if (line.includes('\t')) complain(i + 1, 'tab character');
    for (const ch of new Set(line.replace(/^\uFEFF/, '').replace(/[\r\t\x20-\x7e]/g, ''))) {
      if (!extraChars.includes(ch)) complain(i + 1, `character ${hex(ch)} is not allowed`);
    }
  });

  if (lines[0] !== DECLARATION && lines[0] !== `\uFEFF${DECLARATION}`) {
    complain(1, `line 1 must be ${DECLARATION}`);
  }
  const rootLine = lines[1] ?? '';
  if (rootLine !== `<veltrane_request version="${version}">`) {
    complain(2, /^<veltrane_request[\s>]/.test(rootLine)
      ? `root must carry exactly version="${version}"` : 'line 2 must open veltrane_request');
  }

  walkElements(lines, { tightParents, inlineTextParents, inlineCdata }, complain);

  const parsed = new DOMParser().parseFromString(
    text.replace(/^\uFEFF/, ''), 'application/xml');
  const error = parsed.getElementsByTagName('parsererror')[0];
  if (error) complain(1, `not well-formed XML: ${error.textContent.trim().split('\n')[0]}`);
  return complaints;
}

// Constructs the format forbids outside CDATA; a line holding one is not parsed further.
function forbiddenConstruct(line) {
  if (line.includes('<!--')) return 'comment';
  if (/<!DOCTYPE/i.test(line)) return 'document type declaration';
  if (line.includes('<?')) return 'processing instruction';
  if (line.includes('&')) return 'entity or character reference';
  if (/xmlns/.test(line)) return 'namespace declaration';
  return null;
}

function walkElements(lines, rules, complain) {
  const root = { name: 'veltrane_request', indent: 0, kind: 'children', children: 0, path: '' };
  const stack = [root];
  let blanks = 0;
  let cdata = null; // { indent, inline, first, lastBlank }
  let closed = false;
  const indentation = (n, what, actual, expected) => {
    if (actual !== expected) complain(n, `indentation of ${what} is ${actual}, expected ${expected}`);
  };

  for (let i = 2; i < lines.length; i += 1) {
    const line = lines[i];
    const n = i + 1;
    const top = stack[stack.length - 1];

    if (cdata) {
      const closer = cdata.inline
        ? `${CDATA_CLOSE}</${top.name}>` : ' '.repeat(cdata.indent) + CDATA_CLOSE;
      if (line === closer) {
        if (cdata.first) complain(n, `empty CDATA section in <${top.name}>`);
        else if (cdata.lastBlank) complain(n, 'empty line before the CDATA closer');
        if (cdata.inline) {
          stack.pop();
          stack[stack.length - 1].children += 1;
        } else {
          top.afterCdata = true;
        }
        cdata = null;
        continue;
      }
      if (line.includes(CDATA_CLOSE)) complain(n, 'CDATA closer out of place');
      if (line === '') {
        if (cdata.first) complain(n, 'empty line after the CDATA opener');
        else if (cdata.lastBlank) complain(n, 'two empty lines in a row');
        cdata.lastBlank = true;
      } else {
        // Each paragraph starts at column 0; lines inside one (an example) may be indented.
        if ((cdata.first || cdata.lastBlank) && leadingSpaces(line) > 0) {
          complain(n, 'prose must start at column 0');
        }
        cdata.lastBlank = false;
      }
      cdata.first = false;
      continue;
    }

    if (closed) {
      // Empty lines here are the final line end's complaint.
      if (line !== '') complain(n, 'content after the root\'s closing tag');
      continue;
    }
    if (line === '') {
      blanks += 1;
      if (blanks === 2) complain(n, 'two empty lines in a row');
      continue;
    }
    const hadBlank = blanks > 0;
    blanks = 0;
    const construct = forbiddenConstruct(line);
    if (construct) {
      complain(n, `${construct} is not allowed`);
      continue;
    }
    const indent = leadingSpaces(line);
    const body = line.slice(indent);

    const closing = /^<\/([^>]*)>$/.exec(body);
    if (closing) {
      if (closing[1] !== top.name) {
        complain(n, `closing tag </${closing[1]}> does not match <${top.name}>`);
        continue;
      }
      indentation(n, `</${top.name}>`, indent, top.indent);
      if (hadBlank) complain(n, `empty line before </${top.name}>`);
      if (!top.kind) complain(n, `<${top.name}> is empty`);
      stack.pop();
      if (stack.length === 0) closed = true;
      else stack[stack.length - 1].children += 1;
      continue;
    }

    if (top.afterCdata) {
      complain(n, `content after the CDATA section of <${top.name}>`);
      continue;
    }

    if (body === CDATA_OPEN) {
      if (top === root || top.kind) complain(n, `<${top.name}> mixes kinds of content`);
      indentation(n, 'the CDATA opener', indent, top.indent + 2);
      if (hadBlank) complain(n, `empty line after <${top.name}>`);
      top.kind = 'cdata';
      cdata = { indent, inline: false, first: true, lastBlank: false };
      continue;
    }

    const opening = /^<([^\s/>!?]+)([^>]*)>(.*)$/.exec(body);
    if (opening) {
      const [, name, attributes, rest] = opening;
      const path = top.path ? `${top.path}/${name}` : name;
      if (!NAME.test(name)) {
        complain(n, `element name ${name} is not lower case words joined by underscores`);
      }
      if (attributes.trim()) complain(n, `attribute on <${name}> is not allowed`);
      if (top.kind && top.kind !== 'children') complain(n, `<${top.name}> mixes kinds of content`);
      top.kind = 'children';
      indentation(n, `<${name}>`, indent, top.indent + 2);
      if (top.children === 0) {
        if (hadBlank) complain(n, `empty line after <${top.name}>`);
      } else if (rules.tightParents.includes(top.path)) {
        if (hadBlank) complain(n, `empty line between the children of <${top.name}>`);
      } else if (!hadBlank) {
        complain(n, `missing empty line before <${name}>`);
      }
      const frame = { name, indent, kind: null, children: 0, path,
        inlineOnly: rules.inlineTextParents.includes(top.path) };
      if (rest === '') {
        stack.push(frame);
      } else if (rest === CDATA_OPEN && rules.inlineCdata.includes(path)) {
        frame.kind = 'cdata';
        stack.push(frame);
        cdata = { indent: 0, inline: true, first: true, lastBlank: false };
      } else if (rest.endsWith(`</${name}>`) && rules.inlineTextParents.includes(top.path)) {
        checkPlainText(rest.slice(0, -(name.length + 3)), n, name, complain);
        top.children += 1;
      } else {
        complain(n, `unexpected content after <${name}>`);
      }
      continue;
    }

    // Plain text: lines of their own, one level deeper than the element's tags.
    if (top === root || (top.kind && top.kind !== 'text')) {
      complain(n, `<${top.name}> mixes kinds of content`);
      continue;
    }
    if (top.inlineOnly) complain(n, `text of <${top.name}> must stand on the line of its tags`);
    if (!top.kind && hadBlank) complain(n, `empty line after <${top.name}>`);
    top.kind = 'text';
    indentation(n, `text in <${top.name}>`, indent, top.indent + 2);
    checkPlainText(body, n, top.name, complain);
  }
  if (cdata) complain(lines.length, 'unterminated CDATA section');
  if (!closed) complain(lines.length, 'the root is not closed on the last line');
}

function checkPlainText(textPart, n, name, complain) {
  if (textPart.trim() === '') complain(n, `<${name}> holds no text`);
  else if (textPart !== textPart.trim()) {
    complain(n, `text of <${name}> has white space at its ends`);
  }
  if (/[<>]/.test(textPart)) complain(n, `text of <${name}> holds markup characters`);
}

module.exports = { DECLARATION, REQUEST_DOCUMENTS, checkRequestDocument };
