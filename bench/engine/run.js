'use strict';
// Times the road of one answer (marker extraction to resume document, the final instruction
// read from the real rehydration prompt, in the workspace's order) on generated valid answers of
// growing size, in jsdom and in Chromium, each against one plain XML parse of the same content
// in the same run. Prints the ratio per size and the growth from size to size, scaled to a
// fourfold size.
const { loadWindow, readSrc } = require('../../tests/support/dom');
const { launch, pageWithScripts } = require('../../tests/support/browser');

// 2 MB is about the largest answer a real conversation gives; the workspace refuses answers over
// 16 MiB, so the largest size here, just above that, shows the engine's growth up to the limit.
const SIZES_MB = [0.25, 1, 2, 4, 16];
const PROMPT = readSrc('prompts/rehydration-prh-v1.xml');
const SCRIPTS = ['js/veltrane-core.bundle.js', 'js/response-extractor.js'];

// Runs inside the page (jsdom window or Chromium): generates the answer, then measures.
// Kept free of Node so that its source can be evaluated in either.
function measure(targetBytes, rounds, promptText) {
  const core = globalThis.Veltrane2Core;
  const { MARKERS, extractMarkedResponse } = globalThis.Veltrane2Response;

  function stateBody(label, bytes) {
    const parts = [];
    let item = 0;
    const names = core.TOP_LEVEL_ORDER;
    const perSection = Math.ceil(bytes / names.length);
    for (const name of names) {
      const open = '  <' + name + '>';
      parts.push(open);
      let sectionLength = 0;
      while (sectionLength < perSection) {
        item += 1;
        const line = name === 'regressions_to_avoid'
          ? '    <regression>Do not repeat ' + label + ' mistake ' + item + ' &amp; its cause.</regression>'
          : '    <entry n="' + item + '">' + label + ' note ' + item + ' with <b>markup</b> &amp; text.</entry>';
        parts.push(line);
        sectionLength += line.length + 1;
      }
      parts.push('  </' + name + '>');
    }
    return parts.join('\n');
  }

  const half = Math.floor(targetBytes / 2);
  const bodyA = stateBody('A', half);
  const bodyB = stateBody('B', half);
  const stateA = '<?xml version="1.0" encoding="UTF-8"?>\n<veltrane_state>\n' + bodyA + '\n</veltrane_state>';
  const stateB = '<veltrane_state>\n' + bodyB + '\n</veltrane_state>';
  const answer = [MARKERS.aBegin, stateA, MARKERS.aEnd, '', MARKERS.bBegin, stateB, MARKERS.bEnd, ''].join('\n');
  const baselineText = '<bench>\n' + bodyA + '\n' + bodyB + '\n</bench>';

  function readInstructions(codec) {
    codec.validateXml(promptText);
    const prompt = new globalThis.DOMParser().parseFromString(promptText, 'application/xml');
    return prompt.getElementsByTagName('final_instruction')[0].textContent.trim();
  }

  function pipeline() {
    const codec = core.createBrowserXmlCodec({ DOMParser: globalThis.DOMParser, XMLSerializer: globalThis.XMLSerializer });
    const extracted = extractMarkedResponse(answer);
    const engine = core.createComparativeEngine({ validateXml: codec.validateXml });
    const merged = engine.merge(extracted.extractionA, extracted.extractionB);
    const reordered = core.reorder(merged.stateXml);
    const rehydrationInstructions = readInstructions(codec);
    codec.validateXml(reordered);
    const builder = core.createXmlBuilder({ rehydrationInstructions, serializeRoot: codec.serializeRoot });
    return builder.build({ stateXml: reordered });
  }

  function parse() {
    const documentNode = new globalThis.DOMParser().parseFromString(baselineText, 'application/xml');
    return documentNode.documentElement.localName;
  }

  function time(run) {
    const start = performance.now();
    run();
    return performance.now() - start;
  }

  const resumeLength = pipeline().length;
  if (parse() !== 'bench') throw new Error('baseline document did not parse');
  // Rounds alternate between the two so that both see the same state of the machine; the
  // fastest of each is the figure least disturbed by collection and other load.
  let pipelineMs = Infinity;
  let parseMs = Infinity;
  for (let round = 0; round < rounds; round += 1) {
    pipelineMs = Math.min(pipelineMs, time(pipeline));
    parseMs = Math.min(parseMs, time(parse));
  }
  return { answerLength: answer.length, resumeLength, pipelineMs, parseMs };
}

function roundsFor(mb) {
  return mb < 1 ? 15 : mb <= 2 ? 8 : mb <= 4 ? 3 : 2;
}

// Growth from the previous row, scaled to a fourfold size: 4 means linear.
function growthPerFourfold(now, before, sizeNow, sizeBefore) {
  return Math.pow(now / before, Math.log(4) / Math.log(sizeNow / sizeBefore));
}

function report(environment, rows) {
  console.log(`\n${environment}`);
  console.log('size MB | answer chars | pipeline ms | parse ms | pipeline/parse | growth | parse growth');
  rows.forEach((row, index) => {
    const previous = rows[index - 1];
    const growth = previous
      ? growthPerFourfold(row.pipelineMs, previous.pipelineMs, row.mb, previous.mb).toFixed(2) : '-';
    const parseGrowth = previous
      ? growthPerFourfold(row.parseMs, previous.parseMs, row.mb, previous.mb).toFixed(2) : '-';
    console.log([String(row.mb).padStart(7), String(row.answerLength).padStart(12),
      row.pipelineMs.toFixed(1).padStart(11), row.parseMs.toFixed(1).padStart(8),
      (row.pipelineMs / row.parseMs).toFixed(2).padStart(14), growth.padStart(6),
      parseGrowth.padStart(12)].join(' | '));
  });
}

async function main() {
  const source = `(${measure.toString()})`;
  const jsdomRows = [];
  for (const mb of SIZES_MB) {
    const { window } = loadWindow({ scripts: SCRIPTS });
    jsdomRows.push({ mb, ...window.eval(source)(Math.round(mb * 1024 * 1024), roundsFor(mb), PROMPT) });
    window.close();
  }
  report('jsdom', jsdomRows);

  const browser = await launch();
  try {
    const chromiumRows = [];
    for (const mb of SIZES_MB) {
      const page = await pageWithScripts(browser.context, SCRIPTS);
      const result = await page.evaluate(`${source}(${Math.round(mb * 1024 * 1024)}, ${roundsFor(mb)}, ${JSON.stringify(PROMPT)})`);
      chromiumRows.push({ mb, ...result });
      await page.close();
    }
    report('Chromium', chromiumRows);
  } finally {
    await browser.close();
  }
  console.log('\ntarget: pipeline/parse <= 5 at every size; growth <= 4 per fourfold size (at most linear)');
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
