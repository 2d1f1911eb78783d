import { describe, expect, it } from 'vitest';
import { type FirstRunInputs, firstRunPrompt } from './firstRun';

const settled: FirstRunInputs = {
  reachable: true,
  blocked: false,
  usage: { choice: 'on' },
  aiMode: 'cloud',
  providers: [],
  keysPutOff: false,
  sync: null,
  syncPutOff: false,
  personalization: { location_asked: true },
};

describe('first-run questions', () => {
  it.each([
    ['usage and location both due: usage first', { usage: { choice: null }, personalization: {} }, 'usage'],
    ['usage answered: the location follows', { personalization: {} }, 'location'],
    ['nothing while a dialog is open', { usage: { choice: null }, blocked: true }, null],
    ['nothing while the backend is away', { usage: { choice: null }, reachable: false }, null],
    ['own keys with none configured', { aiMode: 'own_keys', providers: [{ provider: 'openai', configured: false }] }, 'keys'],
    ['own keys with one configured', { aiMode: 'own_keys', providers: [{ provider: 'xai', configured: true }] }, null],
    ['own keys put off', { aiMode: 'own_keys', providers: [{ provider: 'openai' }], keysPutOff: true }, null],
    ['own keys before the providers arrive', { aiMode: 'own_keys', providers: null }, null],
    ['sync needs a choice', { sync: { state: 'needs_choice', choice: { chats: 3 } } }, 'sync'],
    ['sync put off', { sync: { state: 'needs_choice', choice: { chats: 3 } }, syncPutOff: true }, null],
    ['personalization not loaded', { personalization: null }, null],
    ['all settled', {}, null],
  ])('%s', (_name, over, prompt) => {
    expect(firstRunPrompt({ ...settled, ...over })).toBe(prompt);
  });
});

describe('the first-run queue', () => {
  it('with two questions due asks the first in order, then the next, and neither again once shown', () => {
    const due = { ...settled, usage: { choice: null }, personalization: {} };
    const done = new Set<ReturnType<typeof firstRunPrompt> & string>();
    const asked: (string | null)[] = [];
    for (let round = 0; round < 3; round++) {
      const p = firstRunPrompt(due, { done });
      asked.push(p);
      if (p) done.add(p);
    }
    expect(asked).toEqual(['usage', 'location', null]);
  });

  it('passes over a question this screen has no dialog for yet, so the ones after it are not held up', () => {
    const due = { ...settled, usage: { choice: null }, sync: { state: 'needs_choice', choice: { chats: 2 } } };
    expect(firstRunPrompt(due, { offered: new Set(['sync'] as const) })).toBe('sync');
    expect(firstRunPrompt(due)).toBe('usage');
  });
});
