'use strict';
// Creation checks of the XML codec and the resume document builder, and the builder's layout.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/dom');

const { window } = loadWindow({ scripts: ['js/veltrane-core.bundle.js'] });
const core = window.Veltrane2Core;
const codec = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });

function throwsExactly(run, Kind, message) {
  assert.throws(run, (error) => {
    assert.equal(error.constructor, Kind);
    assert.equal(error.message, message);
    return true;
  });
}

test('the codec is frozen with validateXml and serializeRoot, in that order', () => {
  assert.ok(Object.isFrozen(codec));
  assert.deepEqual(Object.keys(codec), ['validateXml', 'serializeRoot']);
});

test('the codec needs a parser and a serializer that can be constructed', () => {
  const { DOMParser, XMLSerializer } = window;
  const refused = [undefined, {}, { DOMParser }, { XMLSerializer }, { DOMParser, XMLSerializer: {} },
    { DOMParser: () => {}, XMLSerializer }, { DOMParser, XMLSerializer: 'XMLSerializer' }];
  for (const options of refused) {
    throwsExactly(() => core.createBrowserXmlCodec(options), window.TypeError, 'Browser XML APIs are required.');
  }
});

test('the codec uses the parser and serializer it was given', () => {
  const calls = [];
  class RecordingParser {
    parseFromString(text, type) {
      calls.push(type);
      return new window.DOMParser().parseFromString(text, type);
    }
  }
  class FixedSerializer {
    serializeToString(node) {
      return `serialized ${node.localName}`;
    }
  }
  const own = core.createBrowserXmlCodec({ DOMParser: RecordingParser, XMLSerializer: FixedSerializer });
  assert.equal(own.serializeRoot('<root><child/></root>'), 'serialized root');
  assert.deepEqual(calls, ['application/xml']);
});

test('carriage returns and control references from any serializer come out the same', () => {
  // Each platform writes these in its own way; one keeps a raw carriage return in a CDATA
  // section, where a reference would be text.
  const written = {
    'a raw carriage return in text and in an attribute value': ['<a k="x\ry">1\r2</a>', '<a k="x&#13;y">1&#13;2</a>'],
    'hexadecimal references in a tag, in either case': ['<a k="&#xD;&#xA;&#x9;&#xd;&#xa;"/>', '<a k="&#13;&#10;&#9;&#13;&#10;"/>'],
    'CDATA sections, comments and processing instructions as written':
      ['<a><![CDATA[p\rq&#xD;]]><!--c\r&#xA;--><?pi d\r&#x9;?>t\r</a>', '<a><![CDATA[p\rq&#xD;]]><!--c\r&#xA;--><?pi d\r&#x9;?>t&#13;</a>'],
    'nothing to change': ['<a k="v">t\n</a>', '<a k="v">t\n</a>'],
  };
  for (const [label, [output, expected]] of Object.entries(written)) {
    class FixedSerializer {
      serializeToString() {
        return output;
      }
    }
    const own = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: FixedSerializer });
    assert.equal(own.serializeRoot('<a/>'), expected, label);
  }
});

test('a text just accepted is not parsed again; a refused one is parsed each time', () => {
  let parses = 0;
  class CountingParser {
    parseFromString(text, type) {
      parses += 1;
      return new window.DOMParser().parseFromString(text, type);
    }
  }
  const own = core.createBrowserXmlCodec({ DOMParser: CountingParser, XMLSerializer: window.XMLSerializer });
  const fresh = core.createBrowserXmlCodec({ DOMParser: window.DOMParser, XMLSerializer: window.XMLSerializer });
  const text = '<a>\r\n&#65;<b></b></a>';
  own.validateXml(text);
  assert.equal(own.serializeRoot(text), fresh.serializeRoot(text));
  assert.equal(parses, 1);
  own.validateXml('<other/>');
  assert.equal(own.serializeRoot(text), '<a>\nA<b/></a>');
  assert.equal(parses, 3);
  for (let round = 0; round < 2; round += 1) {
    throwsExactly(() => own.validateXml('<a>'), window.Error, 'El archivo no contiene XML válido.');
  }
  assert.equal(parses, 5);
  throwsExactly(() => own.serializeRoot('<a><!DOCTYPE'), window.Error,
    'El archivo contiene una declaración DOCTYPE no permitida.');
});

test('a failure counts wherever the parser puts its report, and also without any report', () => {
  const parse = (text, type) => new window.DOMParser().parseFromString(text, type);
  // Stand-ins for parsers that report in other ways than the one at hand.
  const parsers = {
    'a report added at the end of the root, in a namespace of its own': class {
      parseFromString(text, type) {
        const documentNode = parse(text, type);
        documentNode.documentElement.appendChild(documentNode.createElementNS('urn:other', 'parsererror'));
        return documentNode;
      }
    },
    'a report in no namespace as the whole document': class {
      parseFromString(text, type) {
        return parse('<parsererror>1:1: error</parsererror>', type);
      }
    },
    'a stop at the first comment, keeping what was parsed, without a report': class {
      parseFromString(text, type) {
        const stop = text.indexOf('<!--');
        return parse(stop === -1 ? text : text.slice(0, stop), type);
      }
    },
  };
  // Mentions of the name that make no element of it, then tags of the text's own that do.
  const mentions = '<a><!-- <parsererror/> --><![CDATA[<parsererror>]]><b k="&lt;parsererror>"/>' +
    '<parsererror\u00e9/><parsererror-log/><?pi <parsererror/>?></a><!-- end -->';
  const ownTags = '<a xmlns:h="urn:h"><parsererror/><h:parsererror\n/></a><!-- end -->';
  const refused = (error) => error.constructor === window.Error && error.message === 'El archivo no contiene XML válido.';
  for (const [label, Parser] of Object.entries(parsers)) {
    const own = core.createBrowserXmlCodec({ DOMParser: Parser, XMLSerializer: window.XMLSerializer });
    for (const text of ['<a/><!-- end -->', mentions, ownTags]) {
      assert.throws(() => own.validateXml(text), refused, `validateXml, ${label}: ${text}`);
      assert.throws(() => own.serializeRoot(text), refused, `serializeRoot, ${label}: ${text}`);
    }
  }
});

const stubSerialize = (text) => `<veltrane_state>${text}</veltrane_state>`;

test('builder creation: instructions first, then the serializer', () => {
  const refused = [
    [undefined, Error, 'Rehydration instructions are required.'],
    [{ serializeRoot: stubSerialize }, Error, 'Rehydration instructions are required.'],
    [{ rehydrationInstructions: ' \n\u3000', serializeRoot: stubSerialize }, Error, 'Rehydration instructions are required.'],
    [{ rehydrationInstructions: '\u00a0' }, Error, 'Rehydration instructions are required.'],
    [{ rehydrationInstructions: 'Go on.' }, window.TypeError, 'XML Builder requires a serializeRoot function.'],
    [{ rehydrationInstructions: 'Go on.', serializeRoot: 'no' }, window.TypeError, 'XML Builder requires a serializeRoot function.'],
  ];
  for (const [options, Kind, message] of refused) {
    throwsExactly(() => core.createXmlBuilder(options), Kind === Error ? window.Error : Kind, message);
  }
});

test('the resume document: twelve lines, escaped trimmed instruction, no final line end', () => {
  const builder = core.createXmlBuilder({
    rehydrationInstructions: '\u00a0 Read "this" & don\'t <stop> at &amp;.\n  Then go on. \t',
    serializeRoot: stubSerialize,
  });
  assert.ok(Object.isFrozen(builder));
  assert.deepEqual(Object.keys(builder), ['build']);
  const text = builder.build({ stateXml: 'S' });
  assert.deepEqual(text.split('\n'), [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<veltrane_resume version="1.0">',
    '  <rehydration_instructions>',
    '    <instruction>',
    'Read "this" &amp; don\'t &lt;stop&gt; at &amp;amp;.',
    '  Then go on.',
    '    </instruction>',
    '  </rehydration_instructions>',
    '',
    '  <recovered_state>',
    '<veltrane_state>S</veltrane_state>',
    '  </recovered_state>',
    '</veltrane_resume>',
  ]);
  assert.equal(builder.build({ stateXml: 'S' }), text);
});

test('the builder escapes once at creation and serializes each build', () => {
  const seen = [];
  let source = 'Keep <this>';
  const builder = core.createXmlBuilder({
    rehydrationInstructions: source,
    serializeRoot: (text) => { seen.push(text); return '<veltrane_state/>'; },
  });
  source = 'changed';
  const first = builder.build({ stateXml: 'one' });
  builder.build({ stateXml: 'two' });
  assert.deepEqual(seen, ['one', 'two']);
  assert.equal(first.split('\n')[4], 'Keep &lt;this&gt;');
});

test('a failure of the serializer reaches the caller unchanged', () => {
  const builder = core.createXmlBuilder({ rehydrationInstructions: 'Go on.', serializeRoot: codec.serializeRoot });
  for (const candidate of [undefined, {}, { stateXml: '' }]) {
    throwsExactly(() => builder.build(candidate), window.Error, 'No hay contenido XML para procesar.');
  }
  throwsExactly(() => builder.build({ stateXml: '<veltrane_state>' }), window.Error, 'El archivo no contiene XML válido.');
  const failure = new Error('own failure');
  const failing = core.createXmlBuilder({ rehydrationInstructions: 'Go on.', serializeRoot: () => { throw failure; } });
  assert.throws(() => failing.build({ stateXml: 'x' }), (error) => error === failure);
});
