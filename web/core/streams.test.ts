import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAuthToken, sessionHooks, setAuthToken } from './api';
import { callOf, chunked, fakeFetch, json, text } from './fakeFetch.testkit';
import {
  type ChatCallbacks,
  type ChatRequest,
  ChatStreamError,
  VoiceProblem,
  addCard,
  currentVoice,
  openTaskEventSource,
  parseSpeechTiming,
  postVoiceEvent,
  setSpeechTone,
  streamChat,
  streamSecondOpinion,
  streamSpeech,
  streamTaskEvents,
  warmSpeech,
} from './streams';

const data = (ev: object) => `data: ${JSON.stringify(ev)}\n\n`;
const DONE = data({ type: 'done', message: { id: 'm1' } });
const TURN: ChatRequest = {
  conversation_id: 'c1',
  message: 'hi',
  provider: 'auto',
  level: 'auto',
  reasoning: 'auto',
  max_output_tokens: 1600,
  mode: 'standard',
  file_ids: [],
  spoken: false,
  voice_input: false,
  voice_turn: null,
  tone: null,
  retry: false,
  turn_id: 'abcdefghijklmnopqr',
};

beforeEach(() => {
  localStorage.clear();
  clearAuthToken();
  sessionHooks.reload = vi.fn<() => void>();
});
afterEach(() => vi.unstubAllGlobals());

function recorder() {
  const seen: unknown[][] = [];
  const on = (name: string) => (...args: unknown[]) => void seen.push([name, ...args]);
  const cb: ChatCallbacks = {
    onText: on('text'),
    onBrowser: on('browser'),
    onRetrying: on('retrying'),
    onCard: on('card'),
    onPartEnd: on('part_end'),
    onToolActive: on('tool'),
    onHolding: on('holding'),
  };
  return { seen, cb, onResearchStep: on('research') };
}

async function chat(chunks: string[]) {
  fakeFetch(chunked(chunks));
  const r = recorder();
  const result = await streamChat(TURN, r.cb, { onResearchStep: r.onResearchStep }).catch((e) => e);
  return { result, seen: r.seen };
}

describe('chat stream', () => {
  it('dispatches each event once whether split across chunks or sharing one', async () => {
    const a = data({ type: 'delta', text: 'Hel' });
    const { result, seen } = await chat([a.slice(0, 9), a.slice(9) + data({ type: 'delta', text: 'lo' }), DONE]);
    expect(seen).toEqual([['text', 'Hel'], ['text', 'lo']]);
    expect(result).toEqual({ id: 'm1' });
  });

  it('passes every event kind on and skips frames with other lines', async () => {
    const { seen } = await chat([
      'event: delta\ndata: {"type":"delta","text":"skipped"}\n\n',
      data({ type: 'delta', text: '' }),
      data({ type: 'holding', text: 'One moment' }),
      data({ type: 'browser' }),
      data({ type: 'tool_start' }) + data({ type: 'tool_end' }),
      data({ type: 'research_step', label: 'no step' }),
      data({ type: 'research_step', step: 's1' }),
      data({ type: 'research_step', step: 's2', label: 'L', done: 1, of: 3, source: 'web' }),
      data({ type: 'part_end' }),
      data({ type: 'card', card: { type: 'image' } }) + data({ type: 'card' }),
      data({ type: 'retrying' }) + data({ type: 'retrying', detail: 'Busy' }),
      data({ type: 'something_new' }),
      DONE,
    ]);
    expect(seen).toEqual([
      ['holding', 'One moment'],
      ['browser'],
      ['tool', true],
      ['tool', false],
      ['research', { type: 'research_step', step: 's1', label: '', done: 0, of: 0 }],
      ['research', { type: 'research_step', step: 's2', label: 'L', done: 1, of: 3, source: 'web' }],
      ['part_end'],
      ['card', { type: 'image' }],
      ['retrying', ''],
      ['retrying', 'Busy'],
    ]);
  });

  it.each([
    ['done then error', [DONE, data({ type: 'error', detail: 'Provider down' })], 'Provider down', true, undefined],
    ['deltas without done', [data({ type: 'delta', text: 'a' })], 'Korvi ended the response early', true, undefined],
    [
      'a final error',
      [data({ type: 'error', retryable: false, kind: 'ai_consent_needed' })],
      'Korvi could not complete that response',
      false,
      'ai_consent_needed',
    ],
    ['an unfinished frame', [`${DONE.trim()}`], 'Korvi ended the response early', true, undefined],
  ])('fails after %s', async (_name, chunks, message, retryable, kind) => {
    const { result } = await chat(chunks);
    expect(result).toBeInstanceOf(ChatStreamError);
    expect(result).toMatchObject({ message, retryable, kind });
  });

  it('fails on a data frame that is not JSON', async () => {
    const { result } = await chat(['data: {oops\n\n', DONE]);
    expect(result).toBeInstanceOf(SyntaxError);
  });

  it.each([
    [401, '{"detail":"no"}', 'Session expired', null],
    [500, '{"detail":"Boom"}', '500: Boom', 't1'],
  ])('a %i reply fails with %s', async (status, body, message, tokenAfter) => {
    setAuthToken('t1');
    const fetch = fakeFetch(text(body, status));
    const cancel = new AbortController();
    await expect(streamChat(TURN, {}, { signal: cancel.signal })).rejects.toThrow(new Error(message));
    expect(localStorage.getItem('korvi-auth-token')).toBe(tokenAfter);
    const call = callOf(fetch);
    expect([call.url, call.method, call.body]).toEqual(['/v1/chat/stream', 'POST', JSON.stringify(TURN)]);
    expect(call.headers.get('Authorization')).toBe('Bearer t1');
    expect(call.init.signal).toBe(cancel.signal);
  });
});

describe('addCard', () => {
  it('keeps one card per type and approval', () => {
    let cards = addCard([], { type: 'approval', approval_id: 'a1' });
    cards = addCard(cards, { type: 'approval', approval_id: 'a1', extra: 1 });
    cards = addCard(cards, { type: 'approval', approval_id: 'a2' });
    cards = addCard(cards, { type: 'chart' });
    cards = addCard(cards, { type: 'chart', title: 'second' });
    expect(cards).toEqual([
      { type: 'approval', approval_id: 'a1' },
      { type: 'approval', approval_id: 'a2' },
      { type: 'chart' },
    ]);
  });
});

describe('speech stream', () => {
  const words = { text: 'Hi.', previous_text: '', next_text: 'Bye.' };

  it('sends the tone only when set and returns the PCM stream, voice and timing', async () => {
    const fetch = fakeFetch(
      chunked(['\u0001\u0002'], 200, { 'X-Korvi-Voice': 'inworld', 'X-Korvi-Timing': 'decide=12.4; first_byte=80' }),
    );
    setSpeechTone('calm');
    const reply = await streamSpeech(words, 1.1);
    setSpeechTone(null);
    await streamSpeech(words, 1);
    expect(JSON.parse(String(callOf(fetch, 0).body))).toEqual({ ...words, tone: 'calm', speed: 1.1 });
    expect(JSON.parse(String(callOf(fetch, 1).body))).toEqual({ ...words, speed: 1 });
    expect(reply.timing).toEqual({ decideMs: 12, firstByteMs: 80 });
    expect(reply.voice).toBe('inworld');
    expect(currentVoice()).toBe('inworld');
    expect(reply.stream).toBeInstanceOf(ReadableStream);
  });

  it.each([
    [503, '{"detail":"Voice engine asleep"}', VoiceProblem, 'Voice engine asleep'],
    [502, '', VoiceProblem, "Korvi can't speak right now."],
    [500, '{"detail":"x"}', Error, '500: x'],
  ])('a %i reply fails as %o', async (status, body, type, message) => {
    fakeFetch(text(body, status));
    const err = await streamSpeech(words, 1).catch((e) => e);
    expect(err).toBeInstanceOf(type);
    expect(err.message).toBe(message);
    expect(err.name).toBe(type === VoiceProblem ? 'VoiceProblem' : 'Error');
  });

  it.each([
    ['decide=10;first_byte=-3;debit=abc', { decideMs: 10 }],
    [' debit = 4.6 ; other=1 ; first_byte=', { debitMs: 5 }],
    [null, {}],
  ])('parses the timing header %s', (header, timing) => {
    expect(parseSpeechTiming(header)).toEqual(timing);
  });

  it('fire-and-forget posts ignore failures and add JSON only with a body', async () => {
    const fetch = fakeFetch(new TypeError('Failed to fetch'));
    warmSpeech();
    postVoiceEvent('mic_lost', 'usb');
    await Promise.resolve();
    expect(callOf(fetch, 0).headers.has('Content-Type')).toBe(false);
    expect(callOf(fetch, 0).body).toBeUndefined();
    expect(callOf(fetch, 1).headers.get('Content-Type')).toBe('application/json');
    expect(callOf(fetch, 1).body).toBe('{"event":"mic_lost","detail":"usb"}');
  });
});

describe('second-opinion and task readers', () => {
  const frames = [data({ type: 'a' }), 'id: 7\nevent: task_event\ndata: {"id":7}\n\n', data({ type: 'b' })];

  it('the second-opinion reader skips frames with an event line', async () => {
    const fetch = fakeFetch(chunked(frames));
    const seen: unknown[] = [];
    await streamSecondOpinion({ message_id: 'm1', provider: 'p' }, (e) => seen.push(e));
    expect(seen).toEqual([{ type: 'a' }, { type: 'b' }]);
    expect(callOf(fetch).body).toBe('{"message_id":"m1","provider":"p"}');
  });

  it('the task reader reads frames with id and event lines and resumes after the last id', async () => {
    const fetch = fakeFetch(chunked(frames));
    const seen: unknown[] = [];
    await streamTaskEvents('t 1', 6, (e) => seen.push(e));
    expect(seen).toEqual([{ type: 'a' }, { id: 7 }, { type: 'b' }]);
    expect(callOf(fetch).url).toBe('/v1/tasks/t%201/stream');
    expect(callOf(fetch).headers.get('Last-Event-ID')).toBe('6');
  });

  it.each([
    ['the task reader', () => streamTaskEvents('t1', null, () => {}), '404'],
    ['the second-opinion reader', () => streamSecondOpinion({ message_id: 'm', provider: 'p' }, () => {}), '404: gone'],
  ])('%s fails on a failure status', async (_name, read, message) => {
    fakeFetch(json({ detail: 'gone' }, 404));
    await expect(read()).rejects.toThrow(new Error(message));
  });

  it('the event source carries the token only when one is held', () => {
    const opened: FakeSource[] = [];
    class FakeSource extends EventTarget {
      closed = false;
      constructor(public url: string) {
        super();
        opened.push(this);
      }
      close() {
        this.closed = true;
      }
    }
    vi.stubGlobal('EventSource', FakeSource);
    const seen: unknown[] = [];
    openTaskEventSource('t1', (e) => seen.push(e));
    setAuthToken('a/b');
    const close = openTaskEventSource('t1', (e) => seen.push(e));
    expect(opened.map((s) => s.url)).toEqual(['/v1/tasks/t1/stream', '/v1/tasks/t1/stream?token=a%2Fb']);
    opened[1].dispatchEvent(new MessageEvent('task_event', { data: '{"id":1}' }));
    opened[1].dispatchEvent(new MessageEvent('task_event', { data: 'not json' }));
    close();
    expect(seen).toEqual([{ id: 1 }]);
    expect(opened[1].closed).toBe(true);
  });
});
