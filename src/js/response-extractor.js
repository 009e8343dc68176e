// Cuts the two state documents out of the assistant's answer by its four fixed markers.
(function exposeResponseExtractor(global, moduleObject) {
  'use strict';

  function createApi() {
    const MARKERS = Object.freeze({
      aBegin: '[[[VELTRANE2_RESULT_A_BEGIN_4_2]]]',
      aEnd: '[[[VELTRANE2_RESULT_A_END_4_2]]]',
      bBegin: '[[[VELTRANE2_RESULT_B_BEGIN_4_2]]]',
      bEnd: '[[[VELTRANE2_RESULT_B_END_4_2]]]',
    });
    const ORDER = Object.freeze([MARKERS.aBegin, MARKERS.aEnd, MARKERS.bBegin, MARKERS.bEnd]);

    // The same white space list as the engine's, spelled out by code point.
    const WHITE_SPACE = new Set([
      0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0, 0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
      0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
    ]);

    function isBlankRange(text, from, to) {
      for (let index = from; index < to; index += 1) {
        if (!WHITE_SPACE.has(text.charCodeAt(index))) return false;
      }
      return true;
    }

    function trimRange(text, from, to) {
      let first = from;
      let last = to;
      while (first < last && WHITE_SPACE.has(text.charCodeAt(first))) first += 1;
      while (last > first && WHITE_SPACE.has(text.charCodeAt(last - 1))) last -= 1;
      return text.slice(first, last);
    }

    // The position of the marker's only occurrence, or -1 when it occurs zero or several times.
    // Markers cannot overlap, so one search after the first hit decides.
    function soleOccurrence(text, marker) {
      const first = text.indexOf(marker);
      if (first === -1) return -1;
      return text.indexOf(marker, first + marker.length) === -1 ? first : -1;
    }

    function extractMarkedResponse(responseText) {
      if (typeof responseText !== 'string' || isBlankRange(responseText, 0, responseText.length)) {
        throw new TypeError('Paste the complete extraction response.');
      }
      const positions = ORDER.map((marker) => soleOccurrence(responseText, marker));
      if (positions.includes(-1)) {
        throw new TypeError('The response must contain each V4.2 marker exactly once.');
      }
      for (let index = 1; index < positions.length; index += 1) {
        if (positions[index] <= positions[index - 1]) {
          throw new TypeError('The V4.2 markers are not in the required order.');
        }
      }
      const [aBegin, aEnd, bBegin, bEnd] = positions;
      const aInner = aBegin + MARKERS.aBegin.length;
      const bInner = bBegin + MARKERS.bBegin.length;
      const afterA = aEnd + MARKERS.aEnd.length;
      const afterB = bEnd + MARKERS.bEnd.length;
      if (!isBlankRange(responseText, 0, aBegin) || !isBlankRange(responseText, afterA, bBegin) ||
        !isBlankRange(responseText, afterB, responseText.length)) {
        throw new TypeError('The response contains content outside the marked regions.');
      }
      const extractionA = trimRange(responseText, aInner, aEnd);
      const extractionB = trimRange(responseText, bInner, bEnd);
      if (extractionA.length === 0 || extractionB.length === 0) {
        throw new TypeError('Both marked extraction regions must contain XML.');
      }
      return Object.freeze({ extractionA, extractionB });
    }

    return Object.freeze({ MARKERS, extractMarkedResponse });
  }

  const api = createApi();
  if (moduleObject) {
    moduleObject.exports = api;
  } else {
    global.Veltrane2Response = api;
  }
})(typeof window !== 'undefined' ? window : globalThis,
  typeof module === 'object' && module !== null && 'exports' in module ? module : null);
