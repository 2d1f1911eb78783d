import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeClock, type FakeClock } from '../fakeClock.testkit';
import { FakeSocket } from './fakeSocket.testkit';
import { mayCarryToken, SttSocket, sttSocketUrl, type SttHooks } from './sttSocket';

const block = (ms: number, rate = 16_000) => new Float32Array((rate * ms) / 1000).fill(0.1);

let clock: FakeClock;

function session(hooks: SttHooks = {}, url = 'ws://127.0.0.1:8000/v1/stt/stream', base = 'http://127.0.0.1:8000') {
  return new SttSocket({ url, token: 'secret', language: 'de-DE', backendBase: base, pageOrigin: 'korvi://localhost', socket: FakeSocket, clock, hooks });
}

const turn = () => ({ onPartial: vi.fn(), onFinal: vi.fn(), onError: vi.fn() });

async function opened(s: SttSocket) {
  const ready = s.connect();
  FakeSocket.last().accept();
  expect(await ready).toBe(true);
  return FakeSocket.last();
}

beforeEach(() => {
  FakeSocket.reset();
  clock = fakeClock(1_000);
});

describe('where the listening socket goes and who gets the token', () => {
  it.each([
    ['http://127.0.0.1:8000', 'korvi://localhost', 'ws://127.0.0.1:8000/v1/stt/stream'],
    ['https://korvi.example/', 'x', 'wss://korvi.example/v1/stt/stream'],
    ['', 'http://localhost:5173', 'ws://localhost:5173/v1/stt/stream'],
  ])('base %s on page %s gives %s', (base, origin, url) => {
    expect(sttSocketUrl(base, origin)).toBe(url);
  });

  it.each([
    ['ws://127.0.0.1:8000/v1/stt/stream', 'https://korvi.example', '', true],
    ['ws://localhost:9/v1/stt/stream', '', 'https://other.example', true],
    ['ws://[::1]:8000/v1/stt/stream', '', 'https://other.example', true],
    ['wss://korvi.example/v1/stt/stream', 'https://korvi.example', '', true],
    ['wss://korvi.example/v1/stt/stream', '', 'https://korvi.example', true],
    ['wss://evil.example/v1/stt/stream', 'https://korvi.example', '', false],
    ['wss://korvi.example.evil.example/v1/stt/stream', 'https://korvi.example', '', false],
    ['wss://evil.example/v1/stt/stream', '', 'https://korvi.example', false],
    ['not a url', 'http://127.0.0.1:8000', '', false],
  ])('%s (base %s, page %s): token sent %s', (url, base, origin, allowed) => {
    expect(mayCarryToken(url, base, origin)).toBe(allowed);
  });

  it('greets with the token and language, and leaves the token out for a foreign host', async () => {
    await opened(session());
    expect(FakeSocket.last().texts()[0]).toEqual({ token: 'secret', language: 'de-DE' });
    await opened(session({}, 'wss://evil.example/v1/stt/stream'));
    expect(FakeSocket.last().texts()[0]).toEqual({ language: 'de-DE' });
  });
});

describe('connecting', () => {
  it('shares one pending connection and resolves true on ready', async () => {
    const s = session();
    const a = s.connect();
    expect(s.connect()).toBe(a);
    FakeSocket.last().accept();
    expect(await a).toBe(true);
    expect(FakeSocket.made).toHaveLength(1);
    expect(s.usable).toBe(true);
  });

  it.each([
    ['a server error', (ws: FakeSocket) => (ws.readyState = 1, ws.say({ type: 'error', kind: 'token', message: 'refused' })), 'token'],
    ['a socket error', (ws: FakeSocket) => ws.drop(), 'unavailable'],
  ])('%s fails with its kind', async (_name, fail, kind) => {
    const s = session();
    const ready = s.connect();
    fail(FakeSocket.last());
    expect(await ready).toBe(false);
    expect(s.lastError?.kind).toBe(kind);
    expect(s.failed).toBe(true);
    expect(s.usable).toBe(false);
  });

  it('times out after 6 s', async () => {
    const s = session();
    const ready = s.connect();
    await clock.advance(6_000);
    expect(await ready).toBe(false);
    expect(s.lastError).toEqual({ kind: 'timeout', message: "Korvi's listening didn't answer in time." });
  });

  it('ignores text that is not JSON and messages from a replaced socket', async () => {
    const s = session({ keepWarm: () => true });
    const first = await opened(s);
    const t = turn();
    s.begin(t);
    first.say('not json');
    first.say({ type: 'partial', text: 'hello' });
    first.close();
    await clock.advance(250);
    const second = FakeSocket.last();
    second.accept();
    await clock.advance(0);
    first.say({ type: 'final', text: 'stale' });
    second.say({ type: 'final', text: 'fresh' });
    expect(t.onPartial.mock.calls).toEqual([['hello']]);
    expect(t.onFinal.mock.calls).toEqual([['fresh']]);
  });
});

describe('drops during a turn', () => {
  it('keeps the audio, replays it after a reconnect, then sends the commit made meanwhile', async () => {
    const hooks = { onDrop: vi.fn(), onRecovered: vi.fn(), onGaveUp: vi.fn(), keepWarm: () => true };
    const s = session(hooks);
    const first = await opened(s);
    s.begin(turn());
    s.sendAudio(block(100), 16_000);
    expect(first.audio()).toHaveLength(1);
    first.close();
    expect(hooks.onDrop).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 20; i++) s.sendAudio(block(100), 16_000); // 2 s while away
    s.commit();
    expect(s.backlogMs).toBe(1_500);
    await clock.advance(249);
    expect(FakeSocket.made).toHaveLength(1);
    await clock.advance(1);
    const second = FakeSocket.last();
    second.accept();
    await clock.advance(0);
    const kinds = second.sent.slice(1).map((m) => (typeof m === 'string' ? JSON.parse(m).type : 'audio'));
    expect(kinds).toEqual([...Array(15).fill('audio'), 'commit']);
    expect(hooks.onRecovered).toHaveBeenCalledTimes(1);
    expect(s.backlogMs).toBe(0);
  });

  it('gives up after four failed tries: audio and commit are dropped and the socket is failed', async () => {
    const hooks = { onDrop: vi.fn(), onRecovered: vi.fn(), onGaveUp: vi.fn(), keepWarm: () => true };
    const s = session(hooks);
    (await opened(s)).close();
    s.begin(turn());
    s.sendAudio(block(100), 16_000);
    s.commit();
    const tries: number[] = [];
    for (const wait of [250, 1_000, 2_500, 5_000]) {
      await clock.advance(wait);
      tries.push(clock.now());
      FakeSocket.last().drop();
    }
    await clock.advance(0);
    expect(FakeSocket.made).toHaveLength(5);
    expect(hooks.onGaveUp).toHaveBeenCalledTimes(1);
    expect(hooks.onRecovered).not.toHaveBeenCalled();
    expect(s.gaveUp && s.failed && !s.usable).toBe(true);
    expect(s.commitQueued).toBe(false);
    expect(s.backlogMs).toBe(0);
  });

  it('calls a close that follows old audio idle and, without keep-warm, sleeps until the next turn', async () => {
    const onClose = vi.fn();
    const s = session({ onClose, keepWarm: () => false });
    const first = await opened(s);
    s.begin(turn());
    s.sendAudio(block(100), 16_000);
    s.end();
    await clock.advance(5_000);
    first.close();
    expect(onClose.mock.calls[0][0]).toMatchObject({ idle: true, reason: 'idle', sinceAudioMs: 5_000 });
    await clock.advance(10_000);
    expect(FakeSocket.made).toHaveLength(1);
    expect(s.sleeping && s.usable).toBe(true);
    s.begin(turn());
    expect(s.backlogLimitMs).toBe(4_000);
    await clock.advance(0);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it('reconnects an idle socket quietly while Talk keeps it warm', async () => {
    const onDrop = vi.fn();
    const s = session({ onDrop, keepWarm: () => true });
    (await opened(s)).close();
    await clock.advance(250);
    expect(FakeSocket.made).toHaveLength(2);
    expect(onDrop).not.toHaveBeenCalled();
  });
});

describe('turn ends', () => {
  it('discarding commits and swallows the abandoned text until the next final', async () => {
    const s = session();
    const ws = await opened(s);
    const abandoned = turn();
    s.begin(abandoned);
    s.discard();
    expect(ws.texts().at(-1)).toEqual({ type: 'commit' });
    const next = turn();
    s.begin(next);
    ws.say({ type: 'partial', text: 'old words' });
    ws.say({ type: 'final', text: 'old words' });
    ws.say({ type: 'partial', text: 'new' });
    expect(abandoned.onFinal).not.toHaveBeenCalled();
    expect(next.onPartial.mock.calls).toEqual([['new']]);
    expect(next.onFinal).not.toHaveBeenCalled();
  });

  it('close says goodbye and is never reconnected', async () => {
    const s = session({ keepWarm: () => true });
    const ws = await opened(s);
    s.close();
    expect(ws.texts().at(-1)).toEqual({ type: 'close' });
    await clock.advance(10_000);
    expect(FakeSocket.made).toHaveLength(1);
    expect(s.usable).toBe(false);
  });

  it('drops audio without a turn', async () => {
    const s = session();
    const ws = await opened(s);
    s.sendAudio(block(100), 48_000);
    expect(ws.audio()).toHaveLength(0);
  });
});
