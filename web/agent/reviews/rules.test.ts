import { describe, expect, it } from 'vitest';
import { changedLines, chipText, chipTone, readReview, recheckLine, reviewAmount, reviewingLine, shortSummary } from './rules';

const review = (fields: Record<string, unknown>) => readReview({ id: 'r1', status: 'done', reviewers: ['ChatGPT', 'Grok'], ...fields })!;

describe('review chip', () => {
  it.each([
    [{ issues_fixed: 1, notes: 2 }, 'Reviewed by ChatGPT & Grok · 1 issue fixed · 2 notes', 'ok'],
    [{ open_issues: 3, disagreement: true }, 'Reviewed by ChatGPT & Grok · 3 open issues · reviewers disagree', 'warn'],
    [{ reviewers: [] }, 'Reviewed by the Review team · No issues found', 'ok'],
    [{ reviewers: ['A', 'B', 'C'], summary_line: 'All   good' }, 'Reviewed by A, B & C · All good', 'ok'],
    [{ status: 'running', reviewers: ['ChatGPT'] }, 'Reviewing with ChatGPT…', 'busy'],
    [{ status: 'running', reviewers: [] }, 'Reviewing…', 'busy'],
    [{ status: 'paused_budget' }, 'Review paused: monthly review budget used up', 'muted'],
    [{ status: 'unavailable' }, 'Not reviewed: no other AI provider is set up', 'muted'],
    [{ status: 'failed' }, "Review couldn't run", 'muted'],
  ])('%o reads %s', (fields, text, tone) => {
    expect(chipText(review(fields))).toBe(text);
    expect(chipTone(review(fields))).toBe(tone);
  });

  it('shortens a long summary at a word and drops trailing punctuation', () => {
    const long = 'The figures match their sources, and the dates agree with the city, except one, which was';
    const short = shortSummary(long);
    expect(short.endsWith('…')).toBe(true);
    expect(short.length).toBeLessThanOrEqual(70);
    expect(long.startsWith(short.slice(0, -1))).toBe(true);
    expect(short).not.toMatch(/[,\s]…$/);
  });
});

describe('review dialog and details', () => {
  it.each([
    [0.004, '< $0.01'],
    [0.012, '$0.012'],
    [1.2, '$1.20'],
  ])('%d dollars reads %s', (usd, text) => expect(reviewAmount(usd)).toBe(text));

  it.each([
    [{ verdict: 'pass', findings: [] }, 'Re-check after the revision: fixed'],
    [{ verdict: 'fail', findings: [{}, {}] }, 'Re-check after the revision: 2 still open'],
    [{ verdict: 'fail', findings: [] }, 'Re-check after the revision: Serious problems'],
    [{}, 'Re-check after the revision: —'],
  ])('re-check %o', (recheck, line) => expect(recheckLine(recheck)).toBe(line));

  it('prints what changed with plus and minus-sign prefixes', () => {
    expect(changedLines('a\nold\nc', 'a\nnew\nc')).toEqual(['  a', '− old', '+ new', '  c']);
  });

  it.each([
    [['ChatGPT'], "ChatGPT is checking Korvi's work (read-only)."],
    [['ChatGPT', 'Grok'], "ChatGPT & Grok are checking Korvi's work (read-only)."],
    [[], "Checking Korvi's work (read-only)."],
  ])('reviewing card for %o', (names, line) => expect(reviewingLine(names)).toBe(line));
});
