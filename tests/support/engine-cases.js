// Engine cases that depend on the platform's XML parser and serializer. Self-contained plain
// script: evaluate it in any page that has loaded js/veltrane-core.bundle.js and
// js/response-extractor.js; it returns an array of {name, ok, detail}, one per case.
(function engineCases(global) {
  'use strict';

  const core = global.Veltrane2Core;
  const response = global.Veltrane2Response;
  const results = [];

  function record(name, run) {
    try {
      run();
      results.push({ name, ok: true, detail: '' });
    } catch (error) {
      results.push({ name, ok: false, detail: String(error && error.message ? error.message : error) });
    }
  }

  function show(value) {
    return JSON.stringify(value);
  }

  function expectEqual(actual, expected, what) {
    if (actual !== expected) {
      throw new Error((what ? what + ': ' : '') + 'expected ' + show(expected) + ', got ' + show(actual));
    }
  }

  function expectThrows(run, Kind, message) {
    let caught = null;
    try {
      run();
    } catch (error) {
      caught = error;
    }
    if (caught === null) throw new Error('expected ' + Kind.name + ' ' + show(message) + ', nothing thrown');
    if (caught.constructor !== Kind || caught.message !== message) {
      throw new Error('expected ' + Kind.name + ' ' + show(message) + ', got ' +
        (caught && caught.constructor ? caught.constructor.name : typeof caught) + ' ' +
        show(caught && caught.message));
    }
    return caught;
  }

  const codec = core.createBrowserXmlCodec({
    DOMParser: global.DOMParser, XMLSerializer: global.XMLSerializer,
  });

  const BLANK = 'No hay contenido XML para procesar.';
  const DOCTYPE = 'El archivo contiene una declaración DOCTYPE no permitida.';
  const INVALID = 'El archivo no contiene XML válido.';

  // The codec's three refusals, the same for both of its operations.
  const refusals = [
    ['empty text', '', BLANK],
    ['white space of several kinds', ' \t\r\n\u00a0\u2003\u3000\ufeff', BLANK],
    ['not a text', undefined, BLANK],
    ['document type declaration', '<!DOCTYPE a><a/>', DOCTYPE],
    ['doctype in a comment, lower case', '<a><!-- <!doctype html> --></a>', DOCTYPE],
    ['doctype in a CDATA section, mixed case', '<a><![CDATA[<!DocType x>]]></a>', DOCTYPE],
    ['doctype in a processing instruction', '<a><?note <!DOCTYPE?></a>', DOCTYPE],
    ['white space before the XML declaration', ' <?xml version="1.0"?><a/>', INVALID],
    ['unescaped ampersand', '<a>fish & chips</a>', INVALID],
    ['entity outside the predefined five', '<a>&nbsp;</a>', INVALID],
    ['undeclared prefix', '<x:a/>', INVALID],
    ['missing closing tag', '<a><b></a>', INVALID],
    ['two root elements', '<a/><b/>', INVALID],
    ['plain words', 'no markup at all', INVALID],
    ['unterminated tag', '<a', INVALID],
    // Characters outside XML's: some parsers replace them or stop at them without a report.
    ['an unpaired high surrogate', '<a>a\ud800b</a>', INVALID],
    ['an unpaired low surrogate', '<a>\udc00</a>', INVALID],
    ['a surrogate pair in reverse order', '<a>\ude00\ud83d</a>', INVALID],
    ['a high surrogate as the last character', '<a/>\ud800', INVALID],
    ['U+FFFE', '<a>\ufffe</a>', INVALID],
    ['U+FFFF', '<a>\uffff</a>', INVALID],
    ['a NUL character', '<a>\u0000</a>', INVALID],
    ['a C0 control character', '<a>x\u001by</a>', INVALID],
    ['a character reference to U+FFFE', '<a>&#xFFFE;</a>', INVALID],
    // Failures that a text might hide behind markup that looks like a parser's report.
    ['an error before an XHTML parsererror element of its own',
      '<a>&bad;<parsererror xmlns="http://www.w3.org/1999/xhtml"/></a>', INVALID],
    ['an undeclared prefix on an element named parsererror', '<a><x:parsererror/></a>', INVALID],
    ['an undeclared prefix after parsererror markup in a comment and a CDATA section',
      '<a><!-- <parsererror/> --><![CDATA[<parsererror/>]]><x:b/></a>', INVALID],
    ['a processing instruction without an end after the root', '<a/><?note unfinished', INVALID],
  ];
  for (const [label, text, message] of refusals) {
    record('codec refuses ' + label + ' in validateXml', () => {
      expectThrows(() => codec.validateXml(text), Error, message);
    });
    record('codec refuses ' + label + ' in serializeRoot', () => {
      expectThrows(() => codec.serializeRoot(text), Error, message);
    });
  }

  const accepted = [
    ['an empty element', '<a/>'],
    ['a declaration, a line end and the root', '<?xml version="1.0" encoding="UTF-8"?>\n<a/>'],
    ['a root of its own named parsererror', '<parsererror/>'],
    ['an element of its own named parsererror', '<a><parsererror>text</parsererror></a>'],
    ['a declared prefix', '<a xmlns:x="urn:x"><x:b/></a>'],
    ['the predefined entities and character references', '<a>&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;</a>'],
    ['a comment and processing instructions after the root', '<a/>\n<!-- c -->\n<?pi x?><?pi?>\n'],
    ['the edges of the XML character ranges', '<a>\t\n\r \ud7ff\ue000\ufffd\ud800\udc00\udbff\udfff</a>'],
    // Markup quoted from a browser's error page is content like any other.
    ['an XHTML parsererror element of its own, first in the root',
      '<a><parsererror xmlns="http://www.w3.org/1999/xhtml" style="display: block">' +
      '<h3>This page contains the following errors:</h3><div>error on line 1</div></parsererror></a>'],
    ['a root parsererror in the namespace of a parser report',
      '<parsererror xmlns="http://www.mozilla.org/newlayout/xml/parsererror.xml">1:4: undefined entity.</parsererror>'],
    ['a prefixed XHTML parsererror element of its own',
      '<a xmlns:h="http://www.w3.org/1999/xhtml"><b/><h:parsererror/><h:parsererror></h:parsererror></a>'],
  ];
  for (const [label, text] of accepted) {
    record('codec accepts ' + label, () => {
      expectEqual(codec.validateXml(text), undefined);
    });
  }

  // What the serialization of the root shows, input and exact output.
  const serialized = [
    ['CRLF and a lone CR become LF', '<a>one\r\ntwo\rthree</a>', '<a>one\ntwo\nthree</a>'],
    ['character references become characters', '<a>&#65;&#x42;&#x1F600;</a>', '<a>AB\u{1F600}</a>'],
    ['quote entities in text become plain characters', '<a>&quot;&apos;</a>', '<a>"\'</a>'],
    ['">" in text is escaped, "&" and "<" stay escaped', '<a>1 > 0 &amp; 0 &lt; 1</a>',
      '<a>1 &gt; 0 &amp; 0 &lt; 1</a>'],
    ['an element without children becomes an empty-element tag', '<a><b></b><c /></a>',
      '<a><b/><c/></a>'],
    ['an attribute in apostrophes comes out in double quotes', "<a><b k='v'/></a>",
      '<a><b k="v"/></a>'],
    ['attribute values keep their escapes', '<a k="&amp;&lt;&quot;"/>', '<a k="&amp;&lt;&quot;"/>'],
    ['a CDATA section stays a CDATA section', '<a><![CDATA[x < y & z]]></a>',
      '<a><![CDATA[x < y & z]]></a>'],
    ['comments and processing instructions stay', '<a><!-- note --><?pi some data?></a>',
      '<a><!-- note --><?pi some data?></a>'],
    ['no declaration, white space unchanged', '<?xml version="1.0"?>\n<a>\n  <b/>\n\t</a>',
      '<a>\n  <b/>\n\t</a>'],
    ['a prefixed namespace is kept once, on its element', '<a><x:b xmlns:x="urn:x">t</x:b></a>',
      '<a><x:b xmlns:x="urn:x">t</x:b></a>'],
    ['a default namespace adds no declaration to its children', '<a xmlns="urn:d"><b/></a>',
      '<a xmlns="urn:d"><b/></a>'],
    ['a parsererror element of its own stays as written',
      '<a><parsererror xmlns="http://www.w3.org/1999/xhtml"><h3>errors</h3></parsererror></a>',
      '<a><parsererror xmlns="http://www.w3.org/1999/xhtml"><h3>errors</h3></parsererror></a>'],
    ['characters outside the Basic Multilingual Plane stay', '<a>\ud83d\ude00</a>', '<a>\ud83d\ude00</a>'],
  ];
  for (const [label, text, expected] of serialized) {
    record('serializeRoot: ' + label, () => {
      expectEqual(codec.serializeRoot(text), expected);
    });
  }

  // Markup far over what a state holds is refused before any parse, since the parsers' time
  // grows with the square of these counts. What the tokenizer passes over is not counted.
  const LIMITS = core.MARKUP_LIMITS;
  const LIMIT = 'El archivo tiene demasiados atributos en un elemento o demasiadas declaraciones de espacio de nombres.';
  function attributes(count, from) {
    let text = '';
    for (let index = 0; index < count; index += 1) text += ' a' + (from + index) + '="v"';
    return text;
  }
  // `count` namespace declarations, one per element, each element also carrying `extra`.
  function declarations(count, extra) {
    let text = '';
    for (let index = 0; index < count; index += 1) text += '<p' + index + ':e xmlns:p' + index + '="urn:' + index + '"' + extra + '/>';
    return text;
  }
  const manyEquals = 'a=1 '.repeat(LIMITS.attributesPerElement + 1);
  const limitCases = [
    ['one attribute over the limit on one element', '<a' + attributes(LIMITS.attributesPerElement + 1, 0) + '/>', true],
    ['attributes over the limit on an element without an end', '<a' + attributes(LIMITS.attributesPerElement + 1, 0), true],
    ['the shortest tag over the attribute limit, right before the next tag',
      '<r><e' + ' a=""'.repeat(LIMITS.attributesPerElement + 1) + '/><f/></r>', true],
    ['the attribute limit on each of two elements', '<a' + attributes(LIMITS.attributesPerElement, 0) + '><b' +
      attributes(LIMITS.attributesPerElement, 0) + '/></a>', false],
    ['the attribute limit with spaces around "=" and apostrophes', '<a' +
      ' b = \'x\'' + attributes(LIMITS.attributesPerElement - 1, 0) + '/>', false],
    ['one namespace declaration over the limit, spread over elements',
      '<r>' + declarations(LIMITS.namespaceDeclarations + 1, '') + '</r>', true],
    ['default namespace declarations over the limit', '<r>' + '<e xmlns="urn:d"/>'.repeat(LIMITS.namespaceDeclarations + 1) + '</r>', true],
    ['the namespace declaration limit, with other attributes beside them',
      '<r>' + declarations(LIMITS.namespaceDeclarations, ' xmlnsx="1" k="xmlns:q"') + '</r>', false],
    ['"=" in text, comments, CDATA sections, processing instructions and attribute values',
      '<a k="' + manyEquals + '">' + manyEquals + '<!-- ' + manyEquals + ' --><![CDATA[<b ' + manyEquals + '>]]><?pi ' +
      manyEquals + '?></a>', false],
    ['namespace declarations quoted in text and a CDATA section',
      '<a>' + 'xmlns:p="urn:p" '.repeat(LIMITS.namespaceDeclarations + 1) + '<![CDATA[' +
      '<p:e xmlns:p="urn:p"/>'.repeat(LIMITS.namespaceDeclarations + 1) + ']]></a>', false],
  ];
  for (const [label, text, refused] of limitCases) {
    record('codec ' + (refused ? 'refuses ' : 'accepts ') + label, () => {
      if (!refused) {
        expectEqual(codec.validateXml(text), undefined);
        return;
      }
      for (const run of [codec.validateXml, codec.serializeRoot]) {
        const error = expectThrows(() => run(text), RangeError, LIMIT);
        expectEqual(core.isMarkupLimitError(error), true, 'told apart as a limit refusal');
      }
    });
  }

  record('attributes over the limit split by a "<" in a value are refused as invalid XML', () => {
    const half = LIMITS.attributesPerElement / 2 + 1;
    const text = '<r><e' + attributes(half, 0) + ' b="<"' + attributes(half, half) + '/></r>';
    expectThrows(() => codec.validateXml(text), Error, INVALID);
  });

  record('a million attributes on one element are refused without a parse', () => {
    let parses = 0;
    function CountingParser() {}
    CountingParser.prototype.parseFromString = function parseFromString(text, type) {
      parses += 1;
      return new global.DOMParser().parseFromString(text, type);
    };
    const counted = core.createBrowserXmlCodec({ DOMParser: CountingParser, XMLSerializer: global.XMLSerializer });
    const huge = '<veltrane_state><current_state><e' + ' a="v"'.repeat(1000000) + '/></current_state></veltrane_state>';
    expectThrows(() => counted.validateXml(huge), RangeError, LIMIT);
    expectEqual(parses, 0, 'parses');
    counted.validateXml('<a/>');
    expectEqual(parses, 1, 'parses of a plain text');
  });

  record('a limit refusal is told apart through the state checks, other failures are not', () => {
    const limitEngine = core.createComparativeEngine({ validateXml: codec.validateXml });
    const wide = '<veltrane_state><open_items><e' + attributes(LIMITS.attributesPerElement + 1, 0) +
      '/></open_items></veltrane_state>';
    const plain = '<veltrane_state><work_identity>W</work_identity></veltrane_state>';
    const wrapped = expectThrows(() => limitEngine.merge(plain, wide), TypeError,
      'Invalid veltrane_state XML: Input B failed XML validation');
    expectEqual(core.isMarkupLimitError(wrapped), true, 'wrapped refusal');
    const invalid = expectThrows(() => limitEngine.merge(plain, '<veltrane_state>&bad;</veltrane_state>'), TypeError,
      'Invalid veltrane_state XML: Input B failed XML validation');
    expectEqual(core.isMarkupLimitError(invalid), false, 'invalid XML');
    expectEqual(core.isMarkupLimitError(new RangeError(LIMIT)), false, 'the same message made elsewhere');
    const looped = new Error('loop');
    looped.cause = looped;
    expectEqual(core.isMarkupLimitError(looped), false, 'a cause that loops');
    expectEqual(core.isMarkupLimitError(undefined), false, 'nothing');
  });

  // A carriage return from a character reference is written so that a second reader gets it
  // back; every platform writes it, and the other controls in attribute values, alike.
  const referenceCases = [
    ['a carriage return in text', '<a>x&#13;y&#xD;</a>', '<a>x&#13;y&#13;</a>'],
    ['controls in an attribute value', '<a k="x&#13;y&#10;z&#9;w&#xD;"/>', '<a k="x&#13;y&#10;z&#9;w&#13;"/>'],
    ['reference text in a CDATA section, a comment and a processing instruction',
      '<a><![CDATA[&#13;&#xD;]]><!-- &#xD; --><?pi &#xA;?></a>', '<a><![CDATA[&#13;&#xD;]]><!-- &#xD; --><?pi &#xA;?></a>'],
  ];
  for (const [label, text, expected] of referenceCases) {
    record('serializeRoot writes ' + label + ' to survive a second reading', () => {
      const written = codec.serializeRoot(text);
      expectEqual(written, expected);
      expectEqual(codec.serializeRoot(written), expected, 'written again after a second reading');
    });
  }

  record('a raw carriage return in a CDATA section is never written as a reference', () => {
    // One parser keeps it raw there, the others turn it into a line feed; a reference inside a
    // CDATA section would be text, so it stays whatever the parser kept.
    const written = codec.serializeRoot('<a><![CDATA[p\rq]]>t&#13;</a>');
    if (written !== '<a><![CDATA[p\rq]]>t&#13;</a>' && written !== '<a><![CDATA[p\nq]]>t&#13;</a>') {
      throw new Error('got ' + show(written));
    }
  });

  // Validation failures reach the state checks as the cause of their own message.
  const engine = core.createComparativeEngine({ validateXml: codec.validateXml });
  const plainState = '<veltrane_state><work_identity>W</work_identity></veltrane_state>';
  const validationFailures = [
    ['a Markdown fence', '```xml\n' + plainState + '\n```', INVALID],
    ['an unescaped ampersand in a section', '<veltrane_state><open_items>a & b</open_items></veltrane_state>',
      INVALID],
    ['a missing closing tag', '<veltrane_state><open_items>x</veltrane_state>', INVALID],
    ['a doctype inside a CDATA section',
      '<veltrane_state><open_items><![CDATA[<!doctype html>]]></open_items></veltrane_state>', DOCTYPE],
    ['an unpaired surrogate in a section',
      '<veltrane_state><work_identity>a\ud800b</work_identity><open_items>x</open_items></veltrane_state>',
      INVALID],
  ];
  for (const [label, text, causeMessage] of validationFailures) {
    record('state A with ' + label + ' fails validation with the codec error as cause', () => {
      const error = expectThrows(() => engine.merge(text, plainState), TypeError,
        'Invalid veltrane_state XML: Input A failed XML validation');
      expectEqual(error.cause instanceof Error && error.cause.message, causeMessage, 'cause');
    });
    record('state B with ' + label + ' fails validation naming Input B', () => {
      expectThrows(() => engine.merge(plainState, text), TypeError,
        'Invalid veltrane_state XML: Input B failed XML validation');
    });
  }

  record('a section name behind a declared prefix is an unknown top-level element', () => {
    expectThrows(() => engine.merge(
      '<veltrane_state><x:open_items xmlns:x="urn:x"/></veltrane_state>', plainState), TypeError,
    'Invalid veltrane_state XML: unknown top-level element x:open_items');
  });

  // The whole road from a marked answer to the resume document, as the workspace runs it.
  function runPipeline(answer, instructions) {
    const pipelineCodec = core.createBrowserXmlCodec({
      DOMParser: global.DOMParser, XMLSerializer: global.XMLSerializer,
    });
    const extracted = response.extractMarkedResponse(answer);
    const mergeEngine = core.createComparativeEngine({ validateXml: pipelineCodec.validateXml });
    const merged = mergeEngine.merge(extracted.extractionA, extracted.extractionB);
    const reordered = core.reorder(merged.stateXml);
    pipelineCodec.validateXml(reordered);
    const builder = core.createXmlBuilder({
      rehydrationInstructions: instructions, serializeRoot: pipelineCodec.serializeRoot,
    });
    return builder.build({ stateXml: reordered });
  }

  const M = response.MARKERS;
  function marked(stateA, stateB) {
    return '\r\n' + M.aBegin + '\n' + stateA + '\n' + M.aEnd + '\n\n' + M.bBegin + '\n' + stateB +
      '\n' + M.bEnd + '\n';
  }

  record('pipeline turns the worked example into the resume document', () => {
    const stateA = '<?xml version="1.0" encoding="UTF-8"?>\n<veltrane_state>\n' +
      '  <work_identity>X</work_identity>\n' +
      '  <regressions_to_avoid><regression>b</regression><regression>a</regression></regressions_to_avoid>\n' +
      '</veltrane_state>';
    const stateB = '<veltrane_state><open_items/><work_identity>Y</work_identity>' +
      '<regressions_to_avoid>\n<regression>a</regression>\n</regressions_to_avoid></veltrane_state>';
    const expected = [
      '<?xml version="1.0" encoding="UTF-8"?>',
      '<veltrane_resume version="1.0">',
      '  <rehydration_instructions>',
      '    <instruction>',
      'Continue &lt;exactly&gt; here &amp; now.',
      '    </instruction>',
      '  </rehydration_instructions>',
      '',
      '  <recovered_state>',
      '<veltrane_state>',
      '  <work_identity>',
      'X',
      'Y',
      '  </work_identity>',
      '  <regressions_to_avoid>',
      '<regression>a</regression>',
      '<regression>b</regression>',
      '  </regressions_to_avoid>',
      '</veltrane_state>',
      '  </recovered_state>',
      '</veltrane_resume>',
    ].join('\n');
    expectEqual(runPipeline(marked(stateA, stateB), '  Continue <exactly> here & now.\n'), expected);
  });

  record('pipeline writes sections in canonical order and normalizes only through the parser', () => {
    const stateA = '<veltrane_state><decision_rationale>why</decision_rationale>' +
      '<open_items>one\r\ntwo &#65; &quot;q&quot;</open_items>' +
      '<work_identity>W</work_identity></veltrane_state>';
    const stateB = '<veltrane_state><work_identity>W</work_identity>' +
      '<current_state><![CDATA[a < b]]></current_state></veltrane_state>';
    const resume = runPipeline(marked(stateA, stateB), 'Go on.');
    const state = resume.slice(resume.indexOf('<veltrane_state>'), resume.indexOf('</veltrane_state>'));
    const expected = [
      '<veltrane_state>',
      '  <work_identity>', 'W', '  </work_identity>',
      '  <current_state>', '<![CDATA[a < b]]>', '  </current_state>',
      '  <open_items>', 'one', 'two A "q"', '  </open_items>',
      '  <decision_rationale>', 'why', '  </decision_rationale>',
      '',
    ].join('\n');
    expectEqual(state, expected);
  });

  record('pipeline carries a quoted parser report in a section into the resume document', () => {
    const quoted = '<parsererror xmlns="http://www.w3.org/1999/xhtml"><h3>This page contains the following ' +
      'errors:</h3></parsererror>';
    const stateA = '<veltrane_state><current_state>' + quoted + '</current_state>' +
      '<work_identity>W</work_identity></veltrane_state>';
    const resume = runPipeline(marked(stateA, plainState), 'Go on.');
    const state = resume.slice(resume.indexOf('<veltrane_state>'), resume.indexOf('</veltrane_state>'));
    expectEqual(state, ['<veltrane_state>', '  <work_identity>', 'W', '  </work_identity>',
      '  <current_state>', quoted, '  </current_state>', ''].join('\n'));
  });

  record('pipeline carries a carriage return written as a reference into the resume document', () => {
    const stateA = '<veltrane_state><work_identity>line&#13;end</work_identity>' +
      '<open_items><item note="a&#13;b">x</item></open_items></veltrane_state>';
    const resume = runPipeline(marked(stateA, stateA), 'Go on.');
    const reread = new global.DOMParser().parseFromString(resume, 'application/xml');
    expectEqual(reread.getElementsByTagName('work_identity')[0].textContent, '\nline\rend\n  ', 'text');
    expectEqual(reread.getElementsByTagName('item')[0].getAttribute('note'), 'a\rb', 'attribute');
    expectEqual(resume.indexOf('\r'), -1, 'no raw carriage return left');
  });

  record('pipeline output is itself a well-formed document', () => {
    const resume = runPipeline(marked(plainState, plainState), 'a & b');
    expectEqual(codec.validateXml(resume), undefined);
    expectEqual(resume.endsWith('</veltrane_resume>'), true, 'ends with the root closing tag');
  });

  return results;
})(typeof window !== 'undefined' ? window : globalThis);
