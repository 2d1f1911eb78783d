import { describe, expect, it, vi } from 'vitest';
import { isWeakRenderer } from '../conversation/screen/flatFills';
import { type RootOps, checkRoot, connectingDelay } from './root';
import { STOPPED_LINE, WAITING_LINE, signInErrorText, ticketView } from './signIn';

describe('the root check', () => {
  function ops(over: Partial<RootOps> & { held?: string | null } = {}) {
    let token: string | null = over.held === undefined ? 'tok' : over.held;
    return {
      authStatus: vi.fn(async () => ({ needs_setup: false })),
      me: vi.fn(async () => ({ id: 'u1' })),
      token: () => token,
      clearToken: vi.fn(() => {
        token = null;
      }),
      startSession: vi.fn(async () => {}),
      ...over,
    };
  }
  const down = async () => {
    throw new TypeError('Failed to fetch');
  };

  it.each<[string, Parameters<typeof ops>[0], ReturnType<typeof checkRoot> extends Promise<infer S> ? S : never]>([
    ['a backend that does not answer leaves the state alone', { authStatus: down }, null],
    ['setup needed wins over a held token', { authStatus: async () => ({ needs_setup: true }) }, 'needs_setup'],
    ['no token: sign in', { held: null }, 'needs_login'],
    ['a token the backend knows: the main screen', {}, 'authenticated'],
    ['a stale token (401 on me): the token goes and sign-in shows', { me: async () => Promise.reject(new Error('401: Not signed in')) }, 'needs_login'],
    ['a status that says the session is unknown: the token goes', { authStatus: async () => ({ needs_setup: false, signed_in: false }) }, 'needs_login'],
    ['me failing otherwise keeps connecting', { me: async () => Promise.reject(new Error('500: Busy')) }, 'connecting'],
    ['session extras failing still signs in', { startSession: async () => Promise.reject(new Error('x')) }, 'authenticated'],
  ])('%s', async (_name, over, state) => {
    const o = ops(over);
    expect(await checkRoot(o)).toBe(state);
    expect(o.clearToken).toHaveBeenCalledTimes(state === 'needs_login' && over?.held !== null ? 1 : 0);
  });

  it('checks every 250 ms for 30 s, then every 2 s', () => {
    expect([0, 29_999, 30_000, 90_000].map(connectingDelay)).toEqual([250, 250, 2000, 2000]);
  });
});

describe('the sign-in ticket', () => {
  it.each<[string, unknown, ReturnType<typeof ticketView>]>([
    ['open hands over the token', { state: 'open', token: 't1' }, { state: 'open', token: 't1' }],
    ['open without a token has ended', { state: 'open' }, { state: 'ended', line: STOPPED_LINE }],
    ['pending waits', { state: 'pending' }, { state: 'pending', line: WAITING_LINE }],
    ['pending with a problem shows it', { state: 'pending', problem: 'Pop-up blocked.' }, { state: 'pending', line: 'Pop-up blocked.' }],
    [
      'confirm asks about the chats already here',
      { state: 'confirm', local_email: 'a@x', account_email: 'b@y' },
      { state: 'confirm', question: 'This computer already has chats from a@x. Keep them with this account (b@y)?' },
    ],
    ['failed with a problem', { state: 'failed', problem: 'Took too long.' }, { state: 'ended', line: 'Took too long.' }],
    ['an unknown state has ended', { state: 'weird' }, { state: 'ended', line: STOPPED_LINE }],
    ['no reply at all has ended', null, { state: 'ended', line: STOPPED_LINE }],
  ])('%s', (_name, reply, view) => expect(ticketView(reply)).toEqual(view));

  it.each([
    [new Error('400: Signing in with google is not available here.'), 'Signing in with google is not available here.'],
    [new Error('500: {"detail":{"x":1}}'), 'Something went wrong. Try again.'],
    [new Error('503:   '), 'Something went wrong. Try again.'],
    [new Error("Korvi's engine didn't answer."), "Korvi's engine didn't answer."],
  ])('error %s reads %j', (err, text) => expect(signInErrorText(err)).toBe(text));
});

describe('weak graphics renderers', () => {
  it.each([
    ['Google SwiftShader', true],
    ['llvmpipe (LLVM 15.0.6, 256 bits)', true],
    ['software', true],
    ['Microsoft Basic Render Driver', true],
    ['Intel(R) HD Graphics 4000', true],
    ['Intel(R) HD Graphics 520', true],
    ['Intel(R) UHD Graphics 620', false],
    ['Intel HD Graphics', true],
    ['Intel(R) UHD Graphics 770', false],
    ['Intel(R) Iris(R) Xe Graphics', false],
    ['Apple M2', false],
    ['', false],
  ])('%j is weak: %s', (name, weak) => expect(isWeakRenderer(name)).toBe(weak));
});
