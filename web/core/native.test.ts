import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasShell, invoke, listen, NATIVE_EVENT, REPLY_EVENT } from './native';
import { installFakeShell, removeFakeShell } from './native.testkit';

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('invoke', () => {
  it.each([
    ['resolves with the value', { ok: true, value: 'x' }, { value: 'x' }],
    ['rejects with exactly the error string', { ok: false, error: 'nope' }, { error: 'nope' }],
    ['rejects with exactly null', { ok: false, error: null }, { error: null }],
  ])('%s', async (_name, envelope, expected) => {
    const post = vi.fn(async () => envelope);
    installFakeShell(post);
    const p = invoke('take_deep_link', { a: 1 });
    if ('value' in expected) await expect(p).resolves.toBe(expected.value);
    else await expect(p).rejects.toBe(expected.error);
    expect(post).toHaveBeenCalledWith({ cmd: 'take_deep_link', args: { a: 1 } });
  });

  it('pairs concurrent replies with their calls', async () => {
    installFakeShell(async ({ cmd }) => {
      await new Promise((r) => setTimeout(r, cmd === 'update_check' ? 20 : 0));
      return { ok: true, value: cmd };
    });
    await expect(Promise.all([invoke('update_check'), invoke('install_location')])).resolves.toEqual([
      'update_check',
      'install_location',
    ]);
  });

  it("leaves replies to other callers' ids unparsed", async () => {
    installFakeShell(async () => ({ ok: true, value: 1 }));
    await invoke('install_location');
    const parse = vi.spyOn(JSON, 'parse');
    const reply = (id: unknown) =>
      window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id, reply: { ok: true, value: 2 } }) }));
    reply('speech-1');
    reply(987654);
    expect(parse).not.toHaveBeenCalled();
  });

  it('rejects outside the shell', async () => {
    expect(hasShell()).toBe(false);
    await expect(invoke('install_location')).rejects.toMatch(/not running/);
  });
});

describe('listen', () => {
  it('delivers only its own event and stops after unlisten', async () => {
    const seen: unknown[] = [];
    const un = await listen('korvi-signed-in', (p) => seen.push(p));
    const fire = (event: string, payload: unknown) =>
      window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event, payload } }));
    fire('korvi-signed-in', true);
    fire('korvi-deep-link', 'korvi://import?token=a');
    un();
    fire('korvi-signed-in', true);
    expect(seen).toEqual([true]);
  });
});
