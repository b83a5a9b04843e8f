import { MAX_PATTERN, newRule, readAlerts, readFactor, ruleProblem } from './alertRules';

describe('alert rules', () => {
  it.each([
    ['keyword', 'bitcoin', null],
    ['keyword', '  ', 'empty pattern'],
    ['keyword', '(unbalanced', null],
    ['regex', '\\bETF\\b|биткоин', null],
    ['regex', '(unbalanced', expect.stringMatching(/^invalid pattern: /)],
    ['keyword', 'x'.repeat(MAX_PATTERN), null],
    ['regex', 'x'.repeat(MAX_PATTERN + 1), 'pattern longer than 200 characters'],
  ] as const)('a %s rule "%s" → %s', (kind, pattern, problem) => {
    expect(ruleProblem({ kind, pattern })).toEqual(problem);
  });

  it.each([
    ['', null],
    ['3', 3],
    [' 2,5 ', 2.5],
    ['1', undefined],
    ['0.5', undefined],
    ['abc', undefined],
    ['1e9', undefined],
  ])('the views factor "%s" reads as %s', (text, value) => {
    expect(readFactor(text)).toBe(value);
  });

  it('reads the engine\'s answer, dropping malformed rules; new rules get distinct ids', () => {
    const answer = readAlerts({
      rules: [
        { id: 'a', handle: '@durov', kind: 'regex', pattern: 'ton', enabled: false },
        { id: 'b', handle: null, kind: 'keyword', pattern: 'x', enabled: true },
        { id: 'c', kind: 'glob', pattern: '*' },
        { handle: null, kind: 'keyword', pattern: 'no id' },
      ],
      settings: { views_factor: 0 },
    });
    expect(answer.rules.map((r) => [r.id, r.handle, r.enabled])).toEqual([['a', '@durov', false], ['b', null, true]]);
    expect(answer.settings.views_factor).toBeNull();
    expect(newRule(5).id).not.toBe(newRule(5).id);
  });
});
