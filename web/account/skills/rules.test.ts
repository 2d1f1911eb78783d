import { describe, expect, it } from 'vitest';
import { bulkResult, bulkTargets, categoryGroups, lastUsed, packGroups, showSkillsLabel, summaryOf, type Skill } from './rules';
import { leftOutLine, sizeText } from '../memory/rules';

describe('skill summary line', () => {
  it.each([
    ['Use for memos. Then more.', 'Use for memos. Then more'],
    ['Use whenever I ask for the monthly sales report. It has charts.', 'Use whenever I ask for the monthly sales report'],
    ['Short one; and a second part that runs past thirty -- then a dash', 'Short one; and a second part that runs past thirty'],
    ['Short one; and a second part that runs past thirty — then a dash', 'Short one; and a second part that runs past thirty'],
    [`${'a'.repeat(150)}`, `${'a'.repeat(137)}…`],
    [`${'a'.repeat(136)} ${'b'.repeat(20)}`, `${'a'.repeat(136)}…`],
  ])('%s', (text, want) => expect(summaryOf(text)).toBe(want));
});

describe("a pack's expand control", () => {
  it.each([
    [1, 'Show the skill'],
    [2, 'Show the 2 skills'],
  ])('%d skills', (n, want) => expect(showSkillsLabel(n)).toBe(want));
});

describe('sizes and left-out lines', () => {
  it.each([
    [1023, '1023 B'],
    [1536, '2 KB'],
    [1572864, '1.5 MB'],
  ])('%d bytes', (n, want) => expect(sizeText(n)).toBe(want));

  it('names every reason, sensitive first', () => {
    expect(leftOutLine({ sensitive: 2, duplicates: 1 })).toBe('3 lines were left out: 2 sensitive, 1 repeats.');
    expect(leftOutLine({ secret: 1 })).toBe('1 line was left out: 1 that looked like a password or key.');
    expect(leftOutLine({})).toBeNull();
  });
});

describe('bulk switch', () => {
  const rows = [
    { name: 'a', enabled: true },
    { name: 'b', enabled: false },
    { name: 'locked', enabled: true, switchable: false },
  ];
  it('never touches a skill that is not switchable', () => {
    expect(bulkTargets(rows, false).map((r) => r.name)).toEqual(['a']);
    expect(bulkTargets(rows, true).map((r) => r.name)).toEqual(['b']);
  });
  it.each([
    [false, 0, 0, 0, 'Every skill is already off.'],
    [true, 1, 1, 0, 'Switched on 1 skill.'],
    [false, 3, 1, 2, "Switched off 1; 2 couldn't be changed. Please try again. That didn't save for every skill. Please try again in a moment."],
  ])('on=%s targets=%d', (on, targets, ok, failed, want) => expect(bulkResult(on, targets, ok, failed)).toBe(want));
});

describe('library order', () => {
  it('puts unknown packs first and groups categories in display order', () => {
    const s = (id: string, extra: Partial<Skill>): Skill => ({ id, name: id, official: true, ...extra });
    const all = [s('x', { pack: 'business' }), s('y', { pack: 'zeta' }), s('z', { category: 'Research' }), s('w', { category: 'Anthropic: coding' }), s('v', {})];
    expect(packGroups(all).map((g) => g.id)).toEqual(['zeta', 'business']);
    expect(categoryGroups(all).map((g) => g.name)).toEqual(['Research', 'Coding', 'Other']);
  });
  it.each([
    [null, 'never used'],
    [Date.now() - 30_000, 'used just now'],
    [Date.now() - 5 * 60_000, 'used 5 min ago'],
    [Date.now() - 3 * 3_600_000, 'used 3 h ago'],
    [Date.now() - 2 * 86_400_000, 'used 2 d ago'],
  ])('last used %s', (at, want) => expect(lastUsed(at)).toBe(want));
});
