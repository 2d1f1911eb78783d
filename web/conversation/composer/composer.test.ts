import { describe, expect, it, vi } from 'vitest';
import { ChatChoicesStore, SAVE_FAILED_LINE, type Choices, type PlusData } from './choices';
import { acceptsAtOnce } from './consent';
import { modeDividers, safeStop, workingItem } from './modes';

describe('modes', () => {
  it('marks each turn whose mode differs from the one before', () => {
    const dividers = modeDividers([
      { role: 'user' },
      { role: 'assistant', model: 'gpt' },
      { role: 'user', agent_mode: 'agent' },
      { role: 'assistant', model: 'agent-mode' },
      { role: 'user' },
      { role: 'assistant', model: 'agent-mode' },
      { role: 'user' },
      { role: 'assistant', agent_mode: 'chat' },
    ]);
    expect([...dividers]).toEqual([
      [2, 'agent'],
      [6, 'chat'],
    ]);
  });

  it.each([
    [{ method: 'POST', path: '/v1/tasks/abc/stop' }, true],
    [{ method: 'POST', path: '/v1/tasks/../stop' }, false],
    [{ method: 'POST', path: '/v1//tasks' }, false],
    [{ method: 'GET', path: '/v1/tasks/abc/stop' }, false],
    [{ method: 'post', path: '/v1/tasks/abc/stop' }, true],
    [{ method: 'POST', path: 'https://elsewhere/v1/x' }, false],
    [{ method: 'POST', path: '/v1/tasks?x=1' }, false],
  ])('keeps the stop request %o: %s', (stop, kept) => {
    expect(safeStop(stop) !== null).toBe(kept);
  });

  it.each([
    [{ kind: 'coding', id: 'run-1', title: 'Fixing the tests' }, true],
    [{ kind: 'coding', id: 42 }, false],
    [{ kind: 'coding' }, false],
    [{ kind: 7, id: 'run-1' }, false],
    ['working', false],
    [null, false],
  ])('takes the working record %o: %s', (raw, taken) => {
    expect(workingItem(raw) !== null).toBe(taken);
  });
});

describe('AI-services notice at sign-in', () => {
  it.each([
    ['the version seen is accepted', { version: 2, needed: true }, 2, true],
    ['a newer version is shown instead', { version: 3, needed: true }, 2, false],
    ['nothing seen at sign-in: shown', { version: 2, needed: true }, null, false],
    ['not needed: nothing to accept', { version: 2, needed: false }, 2, false],
  ])('%s', (_name, notice, seen, accepts) => {
    expect(acceptsAtOnce(notice, seen)).toBe(accepts);
  });
});

const MENU: PlusData = {
  skills: [{ id: 's1', title: 'Writing', on: false }, { name: 'maps', on: true }],
  connectors: [{ id: 'web_search', on: true }, { id: 'gmail', on: false }],
};

function fakeBackend() {
  let release: ((d: PlusData) => void) | null = null;
  const saves: Choices[] = [];
  const saveResults: boolean[] = [];
  const backend = {
    load: vi.fn(() => new Promise<PlusData>((r) => (release = r))),
    save: vi.fn(async (_place: string, c: Choices) => {
      saves.push(c);
      if (saveResults.length && !saveResults.shift()) throw new Error('500: down');
    }),
  };
  return { backend, saves, saveResults, arrive: (d: PlusData = MENU) => release?.(structuredClone(d)) };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('chat choices', () => {
  it('applies a toggle made while the menu loads and saves it once the data arrives', async () => {
    const { backend, saves, arrive } = fakeBackend();
    const store = new ChatChoicesStore(backend, 'c1');
    const first = store.read();
    arrive();
    await first;
    const second = store.read(); // a reload is under way when the user toggles
    store.toggle('skills', 's1', true);
    arrive({ ...MENU, skills: [{ id: 's1', on: false }, { name: 'maps', on: false }] });
    await second;
    await store.settled();
    expect(store.data?.skills.find((s) => s.id === 's1')?.on).toBe(true);
    expect(saves.at(-1)).toEqual({ skills: { s1: true, maps: false }, connectors: { web_search: true, gmail: false } });
  });

  it('saves a failed choice again once on the next send, and refuses only when that fails too', async () => {
    const { backend, saves, saveResults, arrive } = fakeBackend();
    const store = new ChatChoicesStore(backend, 'c1');
    const read = store.read();
    arrive();
    await read;
    saveResults.push(false);
    store.toggle('connectors', 'gmail', true);
    await tick();
    expect(store.error).toBe(SAVE_FAILED_LINE);
    arrive(); // the reload after the failure keeps the user's choice on top of the server's data
    await tick();
    expect(store.data?.connectors.find((c) => c.id === 'gmail')?.on).toBe(true);
    expect(saves).toHaveLength(1);

    saveResults.push(false);
    expect(await store.settled()).toBe(false);
    expect(saves).toHaveLength(2);
    arrive();
    await tick();

    saveResults.push(true);
    expect(await store.settled()).toBe(true);
    expect(saves).toHaveLength(3);
    expect(saves[2].connectors.gmail).toBe(true);
    expect(store.error).toBe('');
    expect(await store.settled()).toBe(true);
    expect(saves).toHaveLength(3);
  });

  it('never saves in a private chat and keeps its toggles over the next read', async () => {
    const { backend, saves, arrive } = fakeBackend();
    const store = new ChatChoicesStore(backend, 'p1', true);
    const read = store.read();
    arrive();
    await read;
    store.toggle('skills', 'maps', false);
    const again = store.read();
    arrive();
    await again;
    expect(store.data?.skills.find((s) => s.name === 'maps')?.on).toBe(false);
    expect(await store.settled()).toBe(true);
    expect(saves).toHaveLength(0);
  });
});
