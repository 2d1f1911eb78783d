import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clipboardFiles,
  copyText,
  installLocation,
  moveToApplications,
  openAtLoginEnabled,
  relaunchApp,
  setKeepInMenuBar,
  setOpenAtLogin,
  decodeClipboardFiles,
  importLinkToken,
  listenDeepLinks,
  listenNotificationActions,
  locationProvider,
  notify,
  openLink,
  shareItems,
  type PagePosition,
  type PagePositionError,
} from './bridge';
import { NATIVE_EVENT } from './native';
import { installFakeShell, removeFakeShell } from './native.testkit';

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

/** A fake shell answering each command from a table; unknown commands reject with null. */
function shell(answers: Record<string, Reply | ((args: unknown) => Reply)>) {
  const post = vi.fn(async (m: unknown) => {
    const { cmd, args } = m as { cmd: string; args: unknown };
    const a = answers[cmd];
    return typeof a === 'function' ? a(args) : (a ?? { ok: false, error: null });
  });
  installFakeShell(post);
  const calls = () => post.mock.calls.map(([m]) => (m as { cmd: string }).cmd);
  return { post, calls };
}
const ok = (value: unknown = null): Reply => ({ ok: true, value });
const fail = (error: unknown): Reply => ({ ok: false, error });
const bytesOf = (f: Blob) =>
  new Promise<number[]>((resolve) => {
    const r = new FileReader();
    r.onload = () => resolve([...new Uint8Array(r.result as ArrayBuffer)]);
    r.readAsArrayBuffer(f);
  });
const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, 'share');
});

describe('links', () => {
  it.each([
    ['https://example.org/help', true],
    ['http://127.0.0.1:8000/x', true],
    ['mailto:someone@example.org', true],
    ['file:///etc/passwd', false],
    ['korvi://import?token=abcdefgh', false],
    ['javascript:alert(1)', false],
    ['tel:+123', false],
    ['/relative/path', false],
  ])('%s goes to the opener: %s', async (url, allowed) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { post } = shell({ 'plugin:opener|open_url': ok() });
    await openLink(url);
    if (allowed) expect(post).toHaveBeenCalledWith({ cmd: 'plugin:opener|open_url', args: { url } });
    else {
      expect(post).not.toHaveBeenCalled();
      expect(warn).toHaveBeenCalledTimes(1);
    }
  });

  it('outside the shell opens a tab without opener, and refuses other schemes too', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await openLink('https://example.org/');
    await openLink('file:///Applications/Calculator.app');
    expect(open.mock.calls).toEqual([['https://example.org/', '_blank', 'noopener,noreferrer']]);
  });
});

describe('location', () => {
  function locate(reply: Reply): Promise<PagePosition | PagePositionError> {
    shell({ native_location: reply });
    return new Promise((resolve) => locationProvider()!.getCurrentPosition(resolve, resolve));
  }

  it.each([
    ['denied', 1],
    ['restricted', 1],
    ['services_off', 1],
    ['timeout', 3],
    ['unavailable', 2],
    ['something_new', 2],
  ])('error word %s becomes code %i', async (word, code) => {
    expect(await locate(fail(word))).toEqual({ code });
  });

  it.each([
    ['a non-text failure', fail(null)],
    ['an empty reply', ok(null)],
  ])('%s counts as unavailable', async (_name, reply) => {
    expect(await locate(reply)).toEqual({ code: 2 });
  });

  it('a position becomes geolocation coordinates; outside the shell there is no provider', async () => {
    expect(await locate(ok({ latitude: 52.5, longitude: 13.4 }))).toEqual({ coords: { latitude: 52.5, longitude: 13.4 } });
    removeFakeShell();
    expect(locationProvider()).toBeNull();
  });
});

describe('pasteboard files', () => {
  it('decodes records in order, defaulting the type and dropping bad ones', async () => {
    const files = decodeClipboardFiles([
      { name: 'a.txt', mime: 'text/plain', data_base64: btoa('hello') },
      { name: 'bad.bin', mime: 'x/y', data_base64: 'not base64!' },
      { name: '', mime: 'text/plain', data_base64: btoa('x') },
      { name: 'blob', mime: '', data_base64: btoa('\x00\xff') },
      { name: 'empty.txt', mime: 'text/plain', data_base64: '' },
    ]);
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([
      ['a.txt', 'text/plain', 5],
      ['blob', 'application/octet-stream', 2],
      ['empty.txt', 'text/plain', 0],
    ]);
    expect(await bytesOf(files[0])).toEqual([...new TextEncoder().encode('hello')]);
    expect(await bytesOf(files[1])).toEqual([0, 255]);
  });

  it('is empty outside the shell and when the command fails', async () => {
    expect(await clipboardFiles()).toEqual([]);
    shell({ clipboard_files: fail('pasteboard busy') });
    expect(await clipboardFiles()).toEqual([]);
  });
});

describe('notify', () => {
  it.each([
    ['already granted', { 'plugin:notification|is_permission_granted': ok(true) }, true, true],
    ['granted on request', { 'plugin:notification|is_permission_granted': ok(false), 'plugin:notification|request_permission': ok('granted') }, true, true],
    ['refused on request', { 'plugin:notification|is_permission_granted': ok(false), 'plugin:notification|request_permission': ok('denied') }, false, false],
  ])('%s', async (_name, answers, granted, sent) => {
    const { calls } = shell({ ...answers, 'plugin:notification|notify': ok() });
    expect(await notify('Title', 'Body')).toBe(granted);
    expect(calls().includes('plugin:notification|notify')).toBe(sent);
  });

  it('answers false outside the shell without asking anything', async () => {
    expect(await notify('Title', 'Body')).toBe(false);
  });

  it('sends an action with the notification and hears it back when the notification is clicked', async () => {
    const sent: unknown[] = [];
    shell({
      'plugin:notification|is_permission_granted': ok(true),
      'plugin:notification|notify': (args) => (sent.push(args), ok()),
      'plugin:event|listen': ok(1),
    });
    const action = { kind: 'home_alert', data: { alert_id: 'al1' } };
    await notify('Someone at the door', '', action);
    await notify('Done', 'Report ready');
    expect(sent).toEqual([{ title: 'Someone at the door', body: '', action }, { title: 'Done', body: 'Report ready' }]);

    const heard: unknown[] = [];
    const stop = listenNotificationActions((a) => heard.push(a));
    await flush();
    window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event: 'korvi-notification-action', payload: action } }));
    stop();
    window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event: 'korvi-notification-action', payload: action } }));
    expect(heard).toEqual([action]);
  });
});

describe('neutral answers', () => {
  it.each([
    ['install location', () => installLocation(), null],
    ['open at login', () => openAtLoginEnabled(), null],
    ['relaunch', async () => relaunchApp(), false],
    ['keep in menu bar', () => setKeepInMenuBar(true), undefined],
    ['set open at login', () => setOpenAtLogin(true), undefined],
  ])('%s outside the shell answers %j', async (_name, call, answer) => {
    await expect(call()).resolves.toBe(answer);
  });

  it.each([
    ['install location', () => installLocation(), null],
    ['open at login', () => openAtLoginEnabled(), null],
    ['keep in menu bar', () => setKeepInMenuBar(true), undefined],
  ])('%s answers %j when the shell fails', async (_name, call, answer) => {
    shell({});
    await expect(call()).resolves.toBe(answer);
  });

  it('moving to Applications is the one call that fails with the shell text', async () => {
    shell({ move_to_applications: fail("Korvi couldn't find its own app bundle.") });
    await expect(moveToApplications()).rejects.toBe("Korvi couldn't find its own app bundle.");
  });
});

describe('copyText', () => {
  it.each([
    ['the clipboard works', async () => {}, false, true, false],
    ['the clipboard fails and the copy command works', () => Promise.reject(new Error('denied')), true, true, true],
    ['both fail', () => Promise.reject(new Error('denied')), false, false, true],
  ])('%s', async (_name, writeText, commandWorks, copied, usedArea) => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: vi.fn(writeText) }, configurable: true });
    const exec = vi.fn(() => commandWorks);
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
    expect(await copyText('hi')).toBe(copied);
    expect(exec.mock.calls.length > 0).toBe(usedArea);
    expect(document.querySelector('textarea')).toBeNull();
  });
});

describe('shareItems', () => {
  it.each([
    ['the user cancels the platform sheet', () => Promise.reject(new DOMException('no', 'AbortError')), 'sheet', ''],
    ['the platform sheet fails otherwise', () => Promise.reject(new Error('boom')), 'copied', 'text'],
  ])('after a shell failure, %s', async (_name, share, result, copied) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell({ share_items: fail('no window') });
    Object.defineProperty(navigator, 'share', { value: vi.fn(share), configurable: true });
    const write = vi.fn(async (_t: string) => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: write }, configurable: true });
    expect(await shareItems('text')).toBe(result);
    expect(write.mock.calls.map(([t]) => t).join('')).toBe(copied);
  });
});

describe('deep links', () => {
  it('delivers a link that arrived before listening once, then each event after taking it', async () => {
    let pending: string | null = 'korvi://import?token=early123';
    const { calls } = shell({
      'plugin:event|listen': ok(),
      'plugin:event|unlisten': ok(),
      take_deep_link: () => {
        const link = pending;
        pending = null;
        return ok(link);
      },
    });
    const seen: string[] = [];
    const stop = listenDeepLinks((l) => seen.push(l));
    await flush();
    await flush();
    pending = 'korvi://import?token=later123';
    window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event: 'korvi-deep-link', payload: pending } }));
    await flush();
    stop();
    expect(seen).toEqual(['korvi://import?token=early123', 'korvi://import?token=later123']);
    expect(pending).toBeNull();
    expect(calls().filter((c) => c === 'take_deep_link')).toHaveLength(2);
  });

  it('delivers once a link that is both pending and announced as listening starts', async () => {
    const link = 'korvi://import?token=race1234';
    shell({ 'plugin:event|listen': ok(), take_deep_link: ok(link) });
    const seen: string[] = [];
    const stop = listenDeepLinks((l) => seen.push(l));
    await flush();
    await flush();
    window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event: 'korvi-deep-link', payload: link } }));
    window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event: 'korvi-deep-link', payload: link } }));
    stop();
    expect(seen).toEqual([link, link]);
  });

  it.each([
    ['korvi://import?token=abcdEFGH_-12', 'abcdEFGH_-12'],
    ['korvi://import?token=abc', null],
    ['korvi://import?token=' + 'a'.repeat(33), null],
    ['korvi://import?token=abcdefgh%2F', null],
    ['korvi://signed-in', null],
    ['https://import?token=abcdefghij', null],
  ])('import link %s gives token %s', (link, token) => {
    expect(importLinkToken(link)).toBe(token);
  });
});
