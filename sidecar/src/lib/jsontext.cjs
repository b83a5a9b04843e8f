'use strict';
// Tells whether bytes hold exactly one JSON value, without building it. A
// store_set value is kept and later sent back as the bytes that came in, so
// it has to be proven well-formed. This exists for the store benchmark's set
// median (bench/sidecar/store.bench.cjs, target <= 5 ms for a 300 KB post
// cache): decoding the line to text and parsing it into objects only to throw
// them away costs about 4 ms of that alone, this check about a third of it.
// Accepts exactly what JSON.parse accepts (RFC 8259 grammar, whitespace
// around tokens); UTF-8 validity is checked apart (isUtf8).

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_OBJ = 0x7b;
const CLOSE_OBJ = 0x7d;
const OPEN_ARR = 0x5b;
const CLOSE_ARR = 0x5d;
const TRUE = Buffer.from('true');
const FALSE = Buffer.from('false');
const NULL = Buffer.from('null');

// Characters that may follow a backslash, apart from u.
const SIMPLE_ESCAPE = new Uint8Array(256);
for (const c of '"\\/bfnrt') SIMPLE_ESCAPE[c.charCodeAt(0)] = 1;
const HEX = new Uint8Array(256);
for (const c of '0123456789abcdefABCDEF') HEX[c.charCodeAt(0)] = 1;

// Bytes that may stand inside a string as they are: not a quote, a backslash
// or a control character.
const PLAIN = new Uint8Array(256).fill(1);
for (let c = 0; c < 0x20; c++) PLAIN[c] = 0;
PLAIN[QUOTE] = 0;
PLAIN[BACKSLASH] = 0;

const isWs = (c) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
const isDigit = (c) => c >= 0x30 && c <= 0x39;

function skipWs(b, i, end) {
  while (i < end && isWs(b[i])) i++;
  return i;
}

/** Index just past the string that opens at `i` (a quote), or -1. */
function scanString(b, i, end) {
  i++;
  while (i < end) {
    while (i < end && PLAIN[b[i]] === 1) i++;
    if (i >= end) return -1;
    const c = b[i];
    if (c === QUOTE) return i + 1;
    if (c === BACKSLASH) {
      const e = i + 1 < end ? b[i + 1] : -1;
      if (e === 0x75) {
        if (i + 6 > end || !HEX[b[i + 2]] || !HEX[b[i + 3]] || !HEX[b[i + 4]] || !HEX[b[i + 5]]) return -1;
        i += 6;
      } else if (e >= 0 && SIMPLE_ESCAPE[e]) {
        i += 2;
      } else {
        return -1;
      }
    } else {
      return -1;
    }
  }
  return -1;
}

/** Index just past the number that starts at `i`, or -1. */
function scanNumber(b, i, end) {
  if (b[i] === 0x2d) i++;
  if (i >= end) return -1;
  if (b[i] === 0x30) i++;
  else if (b[i] >= 0x31 && b[i] <= 0x39) while (i < end && isDigit(b[i])) i++;
  else return -1;
  if (i < end && b[i] === 0x2e) {
    i++;
    if (i >= end || !isDigit(b[i])) return -1;
    while (i < end && isDigit(b[i])) i++;
  }
  if (i < end && (b[i] === 0x65 || b[i] === 0x45)) {
    i++;
    if (i < end && (b[i] === 0x2b || b[i] === 0x2d)) i++;
    if (i >= end || !isDigit(b[i])) return -1;
    while (i < end && isDigit(b[i])) i++;
  }
  return i;
}

function matches(b, i, end, word) {
  if (i + word.length > end) return false;
  for (let k = 0; k < word.length; k++) if (b[i + k] !== word[k]) return false;
  return true;
}

/** Index just past `"key" :` starting at `i` (whitespace allowed around), or -1. */
function scanMemberName(b, i, end) {
  i = skipWs(b, i, end);
  if (i >= end || b[i] !== QUOTE) return -1;
  i = scanString(b, i, end);
  if (i < 0) return -1;
  i = skipWs(b, i, end);
  if (i >= end || b[i] !== COLON) return -1;
  return i + 1;
}

/** True when b[start, end) is one JSON value, optionally with whitespace around it. */
function isJsonText(b, start = 0, end = b.length) {
  // Closing bracket expected for each open container; iterative, so depth
  // costs memory, not call stack.
  const open = [];
  let i = start;
  for (;;) {
    // A value starts here.
    i = skipWs(b, i, end);
    if (i >= end) return false;
    const c = b[i];
    if (c === OPEN_OBJ) {
      i = skipWs(b, i + 1, end);
      if (i < end && b[i] === CLOSE_OBJ) {
        i++;
      } else {
        open.push(CLOSE_OBJ);
        i = scanMemberName(b, i, end);
        if (i < 0) return false;
        continue;
      }
    } else if (c === OPEN_ARR) {
      i = skipWs(b, i + 1, end);
      if (i < end && b[i] === CLOSE_ARR) {
        i++;
      } else {
        open.push(CLOSE_ARR);
        continue;
      }
    } else if (c === QUOTE) {
      i = scanString(b, i, end);
    } else if (c === 0x2d || isDigit(c)) {
      i = scanNumber(b, i, end);
    } else if (matches(b, i, end, TRUE)) {
      i += 4;
    } else if (matches(b, i, end, FALSE)) {
      i += 5;
    } else if (matches(b, i, end, NULL)) {
      i += 4;
    } else {
      return false;
    }
    if (i < 0) return false;
    // A value has ended: close containers until one goes on with a comma.
    for (;;) {
      i = skipWs(b, i, end);
      if (!open.length) return i === end;
      if (i >= end) return false;
      const d = b[i];
      const close = open[open.length - 1];
      if (d === close) {
        open.pop();
        i++;
        continue;
      }
      if (d !== COMMA) return false;
      i++;
      if (close === CLOSE_OBJ) {
        i = scanMemberName(b, i, end);
        if (i < 0) return false;
      }
      break;
    }
  }
}

module.exports = { isJsonText };
