import { beforeEach, describe, expect, it } from 'vitest';
import { MAX_DRAFT, RESUME_KEY, saveResume, takeResume } from './resume';

const NOW = 1_800_000_000_000;
const MIN = 60_000;

describe('the resume record', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['written 10 minutes ago', -10 * MIN, true],
    ['written 16 minutes ago', -16 * MIN, false],
    ['written 15 minutes ago to the millisecond', -15 * MIN, true],
    ['dated 30 seconds in the future', 30_000, true],
    ['dated 2 minutes in the future', 2 * MIN, false],
  ])('%s is %s', (_what, offset, used) => {
    saveResume(localStorage, { conversationId: 'c1', draft: 'half a thought', at: NOW + offset });
    const got = takeResume(localStorage, NOW);
    expect(got).toEqual(used ? { conversationId: 'c1', draft: 'half a thought', at: NOW + offset } : null);
    expect(localStorage.getItem(RESUME_KEY)).toBeNull();
  });

  it('keeps the first 20,000 characters of a long draft', () => {
    saveResume(localStorage, { conversationId: null, draft: 'x'.repeat(25_000), at: NOW });
    expect(takeResume(localStorage, NOW)?.draft).toHaveLength(MAX_DRAFT);
  });

  it.each([
    ['not JSON', '{oops'],
    ['null', 'null'],
    ['a text time', JSON.stringify({ conversationId: 'c', draft: 'd', at: String(NOW) })],
  ])('discards a record that is %s', (_what, raw) => {
    localStorage.setItem(RESUME_KEY, raw);
    expect(takeResume(localStorage, NOW)).toBeNull();
    expect(localStorage.getItem(RESUME_KEY)).toBeNull();
  });

  it('reads fields of the wrong type as empty', () => {
    localStorage.setItem(RESUME_KEY, JSON.stringify({ conversationId: 7, draft: ['d'], at: NOW }));
    expect(takeResume(localStorage, NOW)).toEqual({ conversationId: null, draft: '', at: NOW });
  });

  it('counts a failing storage as no record', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      removeItem: () => {
        throw new Error('denied');
      },
    } as unknown as Storage;
    expect(takeResume(broken, NOW)).toBeNull();
  });
});
