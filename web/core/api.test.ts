import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  apiBase,
  clearAuthToken,
  cloudFilmFileUrl,
  diagnosticsReport,
  errorDetail,
  errorText,
  expireSession,
  getAuthToken,
  leavePrivateChat,
  mediaUrl,
  mediaUrlFromPath,
  profilePhotoBlob,
  refreshMediaToken,
  request,
  sessionHooks,
  setAuthToken,
  startMediaTokenRefresh,
  taskShot,
  uploadWithProgress,
} from './api';
import { callOf, fakeFetch, json, networkFailure, noContent, text } from './fakeFetch.testkit';
import { fileUrl } from './helpers/files';

const ENGINE = "Korvi's engine didn't answer. It may still be starting up — try again in a moment.";

let reload = vi.fn<() => void>();
beforeEach(() => {
  localStorage.clear();
  clearAuthToken();
  reload = vi.fn<() => void>();
  sessionHooks.reload = reload;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('base URL', () => {
  it('is same-origin on an http page', () => {
    expect(apiBase).toBe('');
  });

  it.each([
    ['a set override', 'http://127.0.0.1:9999', 'http://127.0.0.1:9999'],
    ['an empty override (ignored)', '', ''],
  ])('uses %s for requests, streams, uploads and media URLs', async (_name, override, base) => {
    localStorage.setItem('brenn-api-url', override);
    vi.resetModules();
    const fresh = await import('./api');
    const streams = await import('./streams');
    const fetch = fakeFetch(json({}));
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
    await fresh.request('/health');
    await streams.streamTaskEvents('t1', null, () => {});
    void fresh.uploadWithProgress('/v1/up', new FormData());
    expect(fetch.mock.calls.map(([url]) => url)).toEqual([`${base}/health`, `${base}/v1/tasks/t1/stream`]);
    expect(FakeXhr.last.url).toBe(`POST ${base}/v1/up`);
    expect(fresh.mediaUrl('uploads', 'a.png')).toBe(`${base}/uploads/a.png`);
  });
});

describe('request', () => {
  it('sends JSON with the bearer token, but leaves form data and caller headers alone', async () => {
    setAuthToken('tok');
    const fetch = fakeFetch(json({ ok: 1 }));
    await expect(request('/v1/x', { method: 'POST', body: '{}' })).resolves.toEqual({ ok: 1 });
    await request('/v1/x', { method: 'POST', body: new FormData(), headers: { Authorization: 'Bearer other' } });
    const [plain, form] = [callOf(fetch, 0), callOf(fetch, 1)];
    expect(plain.headers.get('Authorization')).toBe('Bearer tok');
    expect(plain.headers.get('Content-Type')).toBe('application/json');
    expect(form.headers.get('Authorization')).toBe('Bearer other');
    expect(form.headers.has('Content-Type')).toBe(false);
  });

  it('sends no Authorization header without a token', async () => {
    const fetch = fakeFetch(json({}));
    await request('/health');
    expect(callOf(fetch).headers.has('Authorization')).toBe(false);
  });

  it('resolves a 204 with no value', async () => {
    fakeFetch(noContent());
    await expect(request('/v1/x', { method: 'DELETE' })).resolves.toBeUndefined();
  });

  it('retries a GET once, 400 ms after a network failure, then gives the engine sentence', async () => {
    vi.useFakeTimers();
    const fetch = fakeFetch(networkFailure());
    const done = request('/v1/x').catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(399);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await done).toBe(ENGINE);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('returns the reply of a successful retry', async () => {
    vi.useFakeTimers();
    fakeFetch(networkFailure(), json({ up: true }));
    const done = request('/health');
    await vi.advanceTimersByTimeAsync(400);
    await expect(done).resolves.toEqual({ up: true });
  });

  it.each(['POST', 'put', 'DELETE'])('does not retry a %s', async (method) => {
    const fetch = fakeFetch(networkFailure());
    await expect(request('/v1/x', { method })).rejects.toThrow(ENGINE);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('passes other transport errors on unchanged', async () => {
    const abort = new DOMException('aborted', 'AbortError');
    const fetch = fakeFetch(abort);
    await expect(request('/v1/x')).rejects.toBe(abort);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the current token', '/v1/tasks', false, 'Session expired', null, 1],
    ['a token replaced while in flight', '/v1/tasks', true, 'Session expired', 'new', 0],
    ['a sign-in path', '/v1/auth/korvi/poll', false, '401: ticket unknown', 'old', 0],
  ])('a 401 carrying %s', async (_name, path, resignIn, message, tokenAfter, reloads) => {
    setAuthToken('old');
    fakeFetch(() => {
      if (resignIn) setAuthToken('new');
      return json({ detail: 'ticket unknown' }, 401);
    });
    await expect(request(path)).rejects.toThrow(message);
    expect(getAuthToken()).toBe(tokenAfter);
    expect(reload).toHaveBeenCalledTimes(reloads);
  });

  it('a 401 without a token expires nothing', () => {
    expect(expireSession(null)).toBe(false);
    setAuthToken('a');
    expect(expireSession('b')).toBe(false);
    expect(getAuthToken()).toBe('a');
  });

  it.each([
    ['a string detail', 400, '{"detail":"Bad title"}', '400: Bad title'],
    ['a list item under body', 422, '{"detail":[{"loc":["body","title"],"msg":"too long"}]}', '422: title: too long'],
    [
      'two list items',
      422,
      '{"detail":[{"loc":["body","a","b"],"msg":"x"},{"loc":["body"],"msg":"y"}]}',
      '422: a.b: x; y',
    ],
    ['an item whose msg is not text', 422, '{"detail":[{"loc":["q"],"msg":3}]}', '422: {"loc":["q"],"msg":3}'],
    ['a list of plain values', 422, '{"detail":["a",2]}', '422: a; 2'],
    ['an object detail', 409, '{"detail":{"code":"busy"}}', '409: {"code":"busy"}'],
    ['no detail member', 500, '{"error":"x"}', '500: {"error":"x"}'],
    ['an HTML body', 500, '<html><body>Oops</body></html>', '500: <html><body>Oops</body></html>'],
  ])('fails with the status and %s', async (_name, status, body, message) => {
    fakeFetch(text(body, status));
    await expect(request('/v1/x')).rejects.toThrow(new Error(message));
  });
});

describe('errorDetail', () => {
  it('keeps non-JSON text and JSON without a detail as they are', () => {
    expect(errorDetail('plain')).toBe('plain');
    expect(errorDetail('[1]')).toBe('[1]');
    expect(errorDetail('null')).toBe('null');
  });
});

describe('errorText', () => {
  it.each([
    ['a network failure', networkFailure(), ENGINE],
    ['a status message', new Error('500: <html>Oops</html>'), '<html>Oops</html>'],
    ['a failed fetch in the text', new Error('503: Failed to fetch'), ENGINE],
    ['only a status', new Error('500: '), "That didn't work. Try again."],
    ['an empty message', new Error(''), "That didn't work. Try again."],
    ['something that is not an error', 'oops', "That didn't work. Try again."],
    ['a message with no status', new Error('  Title taken  '), 'Title taken'],
  ])('shows %s', (_name, err, shown) => {
    expect(errorText(err)).toBe(shown);
  });

  it('uses the caller fallback', () => {
    expect(errorText(null, 'Could not save.')).toBe('Could not save.');
  });
});

describe('media URLs', () => {
  it('encodes blanks and number signs but keeps slashes, with no query without a token', () => {
    expect(mediaUrl('uploads', 'dir one/a #1.png')).toBe('/uploads/dir%20one/a%20%231.png');
  });

  it('does not encode an already-encoded path twice', () => {
    expect(mediaUrlFromPath('/artifacts/x/a%20b.png')).toBe('/artifacts/x/a%20b.png');
    expect(mediaUrlFromPath('uploads/100%.png')).toBe('/uploads/100%25.png');
    expect(mediaUrlFromPath('/other/a.png')).toBe('/uploads/a.png');
  });

  it.each([
    ['/v1/files/ab_1-2/thumbnail', '/v1/cloud-films-file/ab_1-2/thumbnail'],
    ['/v1/files/ab/poster', null],
    ['/v1/files/a.b/image', null],
    [`/v1/files/${'a'.repeat(81)}/video`, null],
  ])('maps %s for the films studio', (path, url) => {
    expect(cloudFilmFileUrl(path)).toBe(url);
  });

  it('adds the media token once fetched, and drops a token that arrives after sign-out', async () => {
    setAuthToken('s1');
    const fetch = fakeFetch(json({ token: 'm t' }));
    await refreshMediaToken();
    expect(callOf(fetch).url).toBe('/v1/media/token');
    expect(mediaUrl('artifacts', 'a.png')).toBe('/artifacts/a.png?mt=m%20t');
    expect(cloudFilmFileUrl('/v1/files/f1/audio')).toBe('/v1/cloud-films-file/f1/audio?mt=m%20t');
    // The files browser's pictures load by plain address too.
    expect(fileUrl({ url_base: '/uploads', storage_key: 'k/cat.png' })).toBe('/uploads/k/cat.png?mt=m%20t');

    fakeFetch(() => {
      clearAuthToken();
      return json({ token: 'late' });
    });
    await refreshMediaToken();
    expect(mediaUrl('artifacts', 'a.png')).toBe('/artifacts/a.png');
  });

  it('keeps the old media token when the refresh fails', async () => {
    setAuthToken('s1');
    fakeFetch(json({ token: 'm1' }));
    await refreshMediaToken();
    fakeFetch(json({ detail: 'down' }, 500));
    await refreshMediaToken();
    expect(mediaUrl('uploads', 'a')).toBe('/uploads/a?mt=m1');
  });
});

class FakeXhr {
  static last: FakeXhr;
  upload: { onprogress?: (e: { lengthComputable: boolean; loaded: number; total: number }) => void } = {};
  headers: Record<string, string> = {};
  status = 0;
  responseText = '';
  url = '';
  sent: unknown;
  onload?: () => void;
  onerror?: () => void;
  onabort?: () => void;
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.url = `${method} ${url}`;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.sent = body;
  }
  finish(status: number, body: string) {
    this.status = status;
    this.responseText = body;
    this.onload?.();
  }
}

describe('uploadWithProgress', () => {
  beforeEach(() => vi.stubGlobal('XMLHttpRequest', FakeXhr));

  it('posts the form with the token and reports progress as a fraction', async () => {
    setAuthToken('tok');
    const progress = vi.fn();
    const form = new FormData();
    const done = uploadWithProgress('/v1/conversations/c1/files', form, progress);
    const xhr = FakeXhr.last;
    xhr.upload.onprogress?.({ lengthComputable: true, loaded: 25, total: 100 });
    xhr.upload.onprogress?.({ lengthComputable: false, loaded: 5, total: 0 });
    xhr.finish(200, '{"id":"f1"}');
    await expect(done).resolves.toEqual({ id: 'f1' });
    expect(xhr.url).toBe('POST /v1/conversations/c1/files');
    expect(xhr.headers).toEqual({ Authorization: 'Bearer tok' });
    expect(xhr.sent).toBe(form);
    expect(progress.mock.calls).toEqual([[0.25]]);
  });

  it.each([
    ['too large', (x: FakeXhr) => x.finish(413, '{"detail":"File too large"}'), '413: File too large'],
    ['not JSON', (x: FakeXhr) => x.finish(200, 'ok'), 'The server sent an unexpected reply.'],
    [
      'interrupted',
      (x: FakeXhr) => x.onerror?.(),
      'The upload was interrupted. Check that Korvi is running and try again.',
    ],
    ['a 401', (x: FakeXhr) => x.finish(401, ''), 'Session expired'],
  ])('fails when %s', async (_name, end, message) => {
    setAuthToken('tok');
    const done = uploadWithProgress('/v1/x', new FormData());
    end(FakeXhr.last);
    await expect(done).rejects.toThrow(new Error(message));
  });
});

describe('media-token refresh', () => {
  it('is installed once and runs every 30 minutes and on focus', async () => {
    vi.useFakeTimers();
    setAuthToken('s1');
    const fetch = fakeFetch(json({ token: 'm' }));
    startMediaTokenRefresh();
    startMediaTokenRefresh();
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect(fetch).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});

describe('raw requests', () => {
  it.each([
    ['a task screenshot', () => taskShot('t1', 'a b.png'), '/v1/tasks/t1/shots/a%20b.png', '404'],
    ['a profile photo', () => profilePhotoBlob(64), '/v1/profile-photo?size=64', 'No profile photo yet.'],
    ['a diagnostics report', () => diagnosticsReport('r1'), '/v1/diagnostics/runs/r1/report', '404: No run'],
  ])('%s fails in its own words and sends the token', async (_name, call, url, message) => {
    setAuthToken('tok');
    const fetch = fakeFetch(json({ detail: 'No run' }, 404));
    await expect(call()).rejects.toThrow(new Error(message));
    expect(callOf(fetch).url).toBe(url);
    expect(callOf(fetch).headers.get('Authorization')).toBe('Bearer tok');
  });

  it('leaving a private chat survives the page and ignores failures', async () => {
    const fetch = fakeFetch(networkFailure());
    leavePrivateChat('c1');
    await Promise.resolve();
    const call = callOf(fetch);
    expect([call.method, call.url, call.init.keepalive]).toEqual(['DELETE', '/v1/conversations/c1', true]);
  });
});
