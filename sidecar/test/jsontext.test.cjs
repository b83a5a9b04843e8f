'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { isJsonText } = require('../dist/lib/jsontext.cjs');
const { rng } = require('../dist/lib/sim/random.cjs');

const parses = (text) => {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
};

test('isJsonText agrees with JSON.parse on hand-picked texts', () => {
  const texts = [
    '0', '-0', '01', '-', '-a', '1.', '.5', '1.5e', '1e+5', '1E-05', '2e', '1.0e+', '00', '-01', '1 2', ' 7 ', '\t\r\n[]\n',
    'true', 'tru', 'truex', 'false', 'nulll', 'null', 'True', 'NaN', 'Infinity', '',  ' ',
    '""', '"a', '"\\"', '"\\u12G4"', '"\\u00e9"', '"\\x"', '"\\/"', '"a\tb"', '"a\u007fb"', '"é 🚀"', "'a'",
    '[]', '[ ]', '[1,]', '[,1]', '[1 2]', '[[[]]]', '[[[]]', '[]]', '[1,,2]',
    '{}', '{ }', '{"a":1}', '{"a":1,}', '{"a"}', '{"a":}', '{1:2}', '{"a" : [true,false,null] }', '{"a":1}}', '{"a":1 "b":2}',
    '{"a":{"b":{"c":[{"d":""}]}}}', '{"a":1,"a":2}', '{,}', '{"a",1}', '{"a":1,"b"}', '[{"a":1},{}]', '[{]', '{[]}',
  ];
  for (const t of texts) assert.equal(isJsonText(Buffer.from(t)), parses(t), JSON.stringify(t));
});

test('isJsonText agrees with JSON.parse on generated values and every kind of damage to them', () => {
  const r = rng('jsontext', 1);
  const word = () => ['', 'a', 'Привет', '🚀', '\\', '"', '\n', '\u0001', '}', ',', 'x y'][r.int(0, 10)];
  const value = (depth) => {
    const k = r.int(0, depth > 3 ? 3 : 5);
    if (k === 0) return [0, -1.5e-7, 123456789, 0.25, 1e21][r.int(0, 4)];
    if (k === 1) return word() + word();
    if (k === 2) return [true, false, null][r.int(0, 2)];
    if (k === 3) return r.int(0, 1) ? {} : [];
    if (k === 4) return Array.from({ length: r.int(1, 4) }, () => value(depth + 1));
    return Object.fromEntries(Array.from({ length: r.int(1, 4) }, () => [word(), value(depth + 1)]));
  };
  const junk = ' \t\n"\\,:[]{}0123456789.eE+-tfnu'.split('');
  let valid = 0;
  let invalid = 0;
  for (let round = 0; round < 3000; round++) {
    const v = value(0);
    let text = r.int(0, 1) ? JSON.stringify(v) : JSON.stringify(v, null, r.int(0, 1) ? 1 : '\t');
    const damage = r.int(0, 3);
    if (damage === 1) text = text.slice(0, r.int(0, text.length));
    else if (damage === 2) {
      const at = r.int(0, text.length);
      text = text.slice(0, at) + junk[r.int(0, junk.length - 1)] + text.slice(at + r.int(0, 1));
    } else if (damage === 3) text = text.slice(r.int(0, Math.min(3, text.length)));
    const expected = parses(text);
    if (expected) valid++;
    else invalid++;
    assert.equal(isJsonText(Buffer.from(text)), expected, JSON.stringify(text));
  }
  // Both sides of the question were asked often enough to mean something.
  assert.ok(valid > 500 && invalid > 500, `${valid} valid, ${invalid} invalid`);
});

test('isJsonText looks only at the given range and copes with deep nesting', () => {
  const buf = Buffer.from('xx[1,{"a":2}]yy');
  assert.equal(isJsonText(buf, 2, buf.length - 2), true);
  assert.equal(isJsonText(buf, 2, buf.length - 3), false);
  assert.equal(isJsonText(buf, 0, buf.length - 2), false);
  const deep = '['.repeat(100_000) + ']'.repeat(100_000);
  assert.equal(isJsonText(Buffer.from(deep)), true);
  assert.equal(isJsonText(Buffer.from(deep.slice(0, -1))), false);
});
