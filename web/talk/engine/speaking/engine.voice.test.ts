import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../../core/apiTable';
import { postVoiceEvent, streamSpeech } from '../../../core/streams';
import { fakeClock, type FakeClock } from '../../input/fakeClock.testkit';
import { FakeAudioContext, pcmBytes } from '../../replies/player/fakeAudio.testkit';
import { voiceWake } from '../../replies';
import { acceptNotice } from '../../settings';
import type { TalkEngine } from '../engine';
import { attachedEngine } from '../engine.testkit';

vi.mock('../../../core/apiTable', () => ({
  api: new Proxy({} as Record<string, unknown>, {
    get: (target, name: string) => (target[name] ??= vi.fn(async () => ({}))),
  }),
}));
vi.mock('../../../core/streams', async (original) => ({
  ...(await original<typeof import('../../../core/streams')>()),
  postVoiceEvent: vi.fn(),
  streamSpeech: vi.fn(),
  warmSpeech: vi.fn(),
  warmTurn: vi.fn(),
}));
vi.mock('../../../core/usage', async (original) => ({ ...(await original<typeof import('../../../core/usage')>()), track: vi.fn() }));

/** A 24 kHz mono WAV file of `samples`, as the page ships its wait lines. */
function waveFile(samples: number[]): ArrayBuffer {
  const data = pcmBytes(samples);
  const out = new Uint8Array(44 + data.length);
  const v = new DataView(out.buffer);
  const ascii = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, 'RIFF');
  v.setUint32(4, 36 + data.length, true);
  ascii(8, 'WAVEfmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, 1, true);
  v.setUint32(24, 24_000, true);
  v.setUint32(28, 48_000, true);
  v.setUint16(32, 2, true);
  v.setUint16(34, 16, true);
  ascii(36, 'data');
  v.setUint32(40, data.length, true);
  out.set(data, 44);
  return out.buffer;
}

let clock: FakeClock;
let engine: TalkEngine;
let contexts: FakeAudioContext[];

const speechAsked = () => vi.mocked(streamSpeech).mock.calls.map((c) => c[0].text);
const logged = (name: string) => vi.mocked(postVoiceEvent).mock.calls.filter((c) => c[0] === name);

/** Voice replies on, with the backend's voice session answering `session`. */
async function voiceRepliesOn(session: Record<string, unknown>): Promise<void> {
  vi.mocked(api.voiceSession).mockResolvedValue(session);
  engine = attachedEngine(clock, {});
  engine.setVoiceReplies(true);
  await clock.advance(0);
  // Turning voice replies on fetches a fixed line ahead; only the reply's own requests count below.
  vi.mocked(streamSpeech).mockClear();
}

beforeEach(() => {
  clock = fakeClock(1_000);
  contexts = [];
  localStorage.clear();
  acceptNotice();
  voiceWake.clear();
  voiceWake.setCloud(false);
  vi.mocked(postVoiceEvent).mockClear();
  vi.mocked(streamSpeech).mockReset();
  // The speech stream answers with headers and then keeps the first sound back.
  vi.mocked(streamSpeech).mockImplementation(async () => ({ stream: new ReadableStream<Uint8Array>(), timing: {}, voice: 'local' }));
  vi.stubGlobal(
    'AudioContext',
    class extends FakeAudioContext {
      constructor() {
        super();
        contexts.push(this);
      }
    },
  );
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => ({ ok: true, arrayBuffer: async () => waveFile(new Array(2_400).fill(1000)) })),
  );
});

afterEach(() => {
  engine?.dispose();
  vi.unstubAllGlobals();
});

describe('Stop voice', () => {
  it('ends the reply being spoken: sentences that stream in afterwards are neither queued nor spoken', async () => {
    await voiceRepliesOn({ why: 'local' });
    const speech = engine.replySpeech()!;
    speech.text('Here is the first sentence. ');
    await clock.advance(0);
    expect(speechAsked()).toEqual(['Here is the first sentence.']);
    expect(engine.view.speaking).toBe(true);

    // What the composer's "Stop voice" does.
    engine.stopSpeaking('user_stop');
    speech.text('And here is a second sentence that keeps streaming in. ');
    await clock.advance(400);
    speech.text('A third one follows it, long enough to be a piece of its own.\n\n');
    speech.partEnd();
    speech.end('done');
    await clock.advance(1_000);

    expect(speechAsked()).toEqual(['Here is the first sentence.']);
    expect(engine.view.speaking).toBe(false);
    expect(contexts[0].scheduled()).toEqual([]);
  });
});

describe('the wait line while the cloud voice answers late', () => {
  it.each([
    ['is waking', { why: 'starting', warming: true, state: 'starting', expected_s: 20 }, 700],
    ['was started by this session', { why: 'started' }, 4_000],
    ['is warm', { why: 'warm' }, 4_000],
    ['was used recently', { why: 'recent' }, 4_000],
    ['waits for Talk', { why: 'no_talk' }, 4_000],
    ['is paused or at its limit', { why: 'paused_or_limit' }, 4_000],
  ])('plays once, after its delay, when the voice %s', async (_n, session, delay) => {
    await voiceRepliesOn(session);
    engine.replySpeech()!.text('Here is the first sentence. ');
    await clock.advance(delay - 1);
    expect(logged('wait_line')).toEqual([]);
    await clock.advance(1);
    expect(logged('wait_line')).toEqual([['wait_line', expect.objectContaining({ id: expect.stringMatching(/^wait[123]$/) })]]);
    expect(contexts[0].scheduled()).toHaveLength(1);
    expect(engine.view.speaking).toBe(true);
  });

  it('does not play for a voice on this computer', async () => {
    await voiceRepliesOn({ why: 'local' });
    engine.replySpeech()!.text('Here is the first sentence. ');
    await clock.advance(7_000);
    expect(logged('wait_line')).toEqual([]);
    expect(contexts[0].scheduled()).toEqual([]);
  });
});

describe("a mail card's follow-up line", () => {
  it.each([
    ['yes', ['It is from Ann: lunch on Friday.']],
    ['who', ['It is from Ann: lunch on Friday.']],
    ['show', []],
  ])('after the answer %s is spoken as the rule says', async (answer, spoken) => {
    await voiceRepliesOn({ why: 'local' });
    window.dispatchEvent(new CustomEvent('korvi-speak-line', { detail: { text: 'It is from Ann: lunch on Friday.', answer } }));
    await clock.advance(0);
    expect(speechAsked()).toEqual(spoken);
  });

  it('is said even while Korvi is still saying the announcement', async () => {
    await voiceRepliesOn({ why: 'local' });
    engine.speakLine('You have a new email.');
    await clock.advance(0);
    expect(engine.view.speaking).toBe(true);
    window.dispatchEvent(new CustomEvent('korvi-speak-line', { detail: { text: "It's from Ann.", answer: 'who' } }));
    await clock.advance(0);
    expect(speechAsked()).toEqual(['You have a new email.', "It's from Ann."]);
  });
});

describe('lines said one after another', () => {
  it('keeps the line still playing and says the next after it', async () => {
    await voiceRepliesOn({ why: 'local' });
    engine.sayAfter('Here is a quick tour.');
    engine.sayAfter('This is the chat box.');
    await clock.advance(0);
    expect(speechAsked()).toEqual(['Here is a quick tour.', 'This is the chat box.']);
    const cut = vi.mocked(streamSpeech).mock.calls.filter((c) => c[2]?.aborted);
    expect(cut).toEqual([]);
    expect(engine.view.speaking).toBe(true);
  });

  it('says nothing while spoken replies are off', async () => {
    engine = attachedEngine(clock, {});
    engine.sayAfter('Here is a quick tour.');
    await clock.advance(0);
    expect(speechAsked()).toEqual([]);
    expect(engine.view.speaking).toBe(false);
  });
});
