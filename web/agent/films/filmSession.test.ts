import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type FilmsClient, FilmsError } from './filmsClient';
import { FilmSession, RELOAD_MS } from './filmSession';
import type { Film } from './types';

function fakeClient(film: Film) {
  const get = vi.fn(async () => film);
  const send = vi.fn(async (_id: string, method: string, sub: string) => (method === 'DELETE' && sub === '' ? { deleted: true } : film));
  const client: FilmsClient = { status: vi.fn(), list: vi.fn(), get, start: vi.fn(), send, media: () => null };
  return { client, get, send };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('an open film', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('does not read the film again after deleting it', async () => {
    const { client, get } = fakeClient({ id: 'f1', stage: 'plan' });
    const session = new FilmSession(client, 'f1', () => {});
    session.open();
    await settle();
    get.mockClear();
    get.mockRejectedValue(new FilmsError("That film doesn't exist.", '', 404));
    expect(await session.act('DELETE', '')).toBe(true);
    await vi.advanceTimersByTimeAsync(RELOAD_MS * 2);
    expect(get).not.toHaveBeenCalled();
    expect(session.state.problem).toBe('');
  });

  it('keeps one reload chain however many steps run while Korvi works', async () => {
    const { client, get } = fakeClient({ id: 'f1', stage: 'plan', working: true });
    const session = new FilmSession(client, 'f1', () => {});
    session.open();
    await settle();
    await session.act('PATCH', '', { title: 'A' });
    await session.act('PATCH', '', { title: 'B' });
    get.mockClear();
    await vi.advanceTimersByTimeAsync(RELOAD_MS);
    expect(get).toHaveBeenCalledTimes(1);
    session.close();
  });

  it('reloads a film the service says is busy and shows why', async () => {
    const { client, get, send } = fakeClient({ id: 'f1', stage: 'plan' });
    const session = new FilmSession(client, 'f1', () => {});
    send.mockRejectedValueOnce(new FilmsError('', 'busy', 409));
    expect(await session.act('POST', '/approve', { stage: 'plan' })).toBe(false);
    expect(get).toHaveBeenCalled();
    expect(session.state.problem).toBe('Korvi is still working on this film. Try again in a moment.');
  });
});
