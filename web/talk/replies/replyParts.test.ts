import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callOf, fakeFetch } from '../../core/fakeFetch.testkit';
import { firstAudioReport, sendFirstAudioReport } from './firstAudio';
import { HoldingFiller } from './holdingFiller';
import { parseWav } from './player/pcm';
import { makeSpeechFetch } from './speechFetch';
import { readSpeed, SPEED_KEY, speedLabel, writeSpeed } from './speed';
import { loadWaitLine } from './waitLines';
import { isCloudReason, VoiceWakeEstimate, wakingLine } from './waking';

/** A RIFF/WAVE file of 16-bit mono samples at `rate`, with an extra chunk before the data. */
function wav(samples: number[], rate = 24_000): ArrayBuffer {
  const buf = new ArrayBuffer(12 + 24 + 10 + 8 + samples.length * 2);
  const v = new DataView(buf);
  const tag = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  tag(0, 'RIFF');
  v.setUint32(4, buf.byteLength - 8, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, 1, true);
  v.setUint32(24, rate, true);
  tag(36, 'LIST');
  v.setUint32(40, 1, true); // odd size: padded to 2
  tag(46, 'data');
  v.setUint32(50, samples.length * 2 + 100, true); // claims more than the file holds
  samples.forEach((s, i) => v.setInt16(54 + i * 2, s, true));
  return buf;
}

describe('speaking speed', () => {
  it.each([
    ['2', 1.5],
    ['0.5', 0.9],
    ['fast', 1.1],
    [null, 1.1],
    ['1.234', 1.23],
  ])('stored %j reads as %d', (stored, speed) => {
    const storage = window.localStorage;
    if (stored === null) storage.removeItem(SPEED_KEY);
    else storage.setItem(SPEED_KEY, stored);
    expect(readSpeed(storage)).toBe(speed);
  });

  it('stores the bounded value and labels it', () => {
    expect(writeSpeed(3, window.localStorage)).toBe(1.5);
    expect(window.localStorage.getItem(SPEED_KEY)).toBe('1.5');
    expect([1.1, 1.05, 1, 1.5].map(speedLabel)).toEqual(['1.1x', '1.05x', '1.0x', '1.5x']);
  });
});

describe('voice waking', () => {
  it.each([
    [0, 20, 'Korvi is waking his voice (about 20 s). You can talk now; the answer will be on screen first.'],
    [18, 20, 'Still waking his voice, a few more seconds. The answer is on screen meanwhile.'],
    [45, 20, 'Still waking his voice (45 s so far, longer than usual). The answer is on screen meanwhile.'],
    [420, 20, null],
  ])('after %d s of %d expected', (elapsed, expected, line) => {
    expect(wakingLine(elapsed, expected)).toBe(line);
  });

  it('back-dates a start, keeps an earlier one and clears to the default', () => {
    let now = 100_000;
    const estimate = new VoiceWakeEstimate(() => now);
    const seen = vi.fn();
    estimate.subscribe(seen);
    estimate.start(30, 10);
    expect(estimate.line()).toContain('about 20 s');
    now += 5_000;
    estimate.start();
    expect(estimate.line()).toContain('about 15 s');
    estimate.clear();
    expect([estimate.waking, estimate.expectedSeconds, estimate.line()]).toEqual([false, 20, null]);
    expect(seen).toHaveBeenCalledTimes(3);
  });

  it('knows which session reasons mean the cloud voice', () => {
    expect(['started', 'warm', 'paused_or_limit', 'local', '', undefined].map(isCloudReason)).toEqual([true, true, true, false, false, false]);
  });
});

describe('wait lines', () => {
  it('parses the samples of a WAV file, bounded by its end', () => {
    expect(parseWav(wav([16384, -32768]))).toEqual({ rate: 24_000, samples: new Float32Array([0.5, -1]) });
  });

  it.each([
    ['a short file', new ArrayBuffer(20)],
    ['another format', new TextEncoder().encode('RIFF....WAVX'.padEnd(60, ' ')).buffer],
  ])('rejects %s', (_name, buffer) => {
    expect(parseWav(buffer as ArrayBuffer)).toBeNull();
  });

  it.each([
    ['a 24 kHz clip', new Response(wav([1, 2, 3])), 'wait3', 3],
    ['a 16 kHz clip', new Response(wav([1, 2, 3], 16_000)), null, 0],
    ['a missing file', new Response('', { status: 404 }), null, 0],
  ])('loads %s', async (_name, reply, id, length) => {
    const fetchFn = vi.fn(async () => reply);
    const clip = await loadWaitLine('/voice-lines/', { fetch: fetchFn as unknown as typeof fetch, random: () => 0.99 });
    expect(fetchFn).toHaveBeenCalledWith('/voice-lines/wait3.wav');
    expect(clip?.id ?? null).toBe(id);
    expect(clip?.samples.length ?? 0).toBe(length);
  });
});

describe('holding filler', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['speaks another line at once, and only once', ['On it.', 'One moment.'], 0, true, ['On it.']],
    ['turns "Let me check." into a later line', ['Let me check.'], 1_200, true, ['One sec, checking.']],
    ['says nothing when speech is no longer allowed', ['Let me check.'], 1_200, false, []],
    ['says nothing before the delay', ['Let me check.'], 1_199, true, []],
  ])('%s', (_name, lines, wait, allowed, said) => {
    const spoken: string[] = [];
    const filler = new HoldingFiller((t) => spoken.push(t), () => allowed);
    for (const l of lines) filler.holding(l);
    vi.advanceTimersByTime(wait);
    expect(spoken).toEqual(said);
  });

  it('is silenced by the first reply text', () => {
    const spoken: string[] = [];
    const filler = new HoldingFiller((t) => spoken.push(t), () => true);
    filler.holding('Let me check.');
    filler.stop();
    vi.advanceTimersByTime(5_000);
    filler.holding('On it.');
    expect(spoken).toEqual([]);
  });
});

describe('first-audio report', () => {
  const times = { speechEnd: 1_000, finalText: 900, sent: 1_200, firstToken: 2_000, firstQueued: 2_100, audioStart: 3_700 };

  it('measures each stage and never a negative transcript time', () => {
    expect(firstAudioReport(times, { stt: 'korvi', engine: 'korvi', typed: false })).toEqual({
      sent_to_first_token_ms: 800,
      first_token_to_audio_ms: 1_700,
      sent_to_audio_ms: 2_500,
      sent_to_queued_ms: 900,
      queued_to_audio_ms: 1_600,
      speech_end_to_sent_ms: 200,
      speech_end_to_text_ms: 0,
      stt: 'korvi',
      engine: 'korvi',
      typed: false,
    });
    expect(firstAudioReport({}, { stt: null, engine: null, typed: true }).sent_to_audio_ms).toBeNull();
  });

  it.each([
    ['a spoken turn', false, false, 1, [['voice.timing', { stage: 'first_audio', bucket: '2_3s' }], ['voice.timing', { stage: 'end_of_speech_to_text', bucket: 'under_1s' }]]],
    ['a typed turn', true, false, 1, [['voice.timing', { stage: 'end_of_speech_to_text', bucket: 'under_1s' }]]],
    ['a private chat', false, true, 0, []],
  ])('sends %s', (_name, typed, privateChat, posts, tracked) => {
    const sinks = { postTiming: vi.fn(), track: vi.fn(), log: vi.fn() };
    sendFirstAudioReport(firstAudioReport(times, { stt: 'korvi', engine: 'korvi', typed }), privateChat, sinks);
    expect(sinks.log).toHaveBeenCalledTimes(1);
    expect(sinks.postTiming).toHaveBeenCalledTimes(posts);
    expect(sinks.track.mock.calls).toEqual(tracked);
  });
});

describe('shipped wait lines', () => {
  it.each([
    ['wait1', 0.75],
    ['wait2', 0.8],
    ['wait3', 1.43],
  ])('%s.wav is a 24 kHz clip of about %d s', async (id, seconds) => {
    const { readFileSync } = await import('node:fs');
    const file = readFileSync(`${import.meta.dirname}/../../public/voice-lines/${id}.wav`);
    const clip = parseWav(file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength) as ArrayBuffer);
    expect(clip?.rate).toBe(24_000);
    expect(Math.abs(clip!.samples.length / 24_000 - seconds)).toBeLessThan(0.05);
    expect(Math.max(...clip!.samples.map(Math.abs))).toBeGreaterThan(0.1);
  });
});

describe('speech fetch', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['the local voice ends the waking estimate', 'inworld', false],
    ['another voice leaves it', 'cloud', true],
  ])('%s, and the stored speed goes with the text', async (_name, voice, stillWaking) => {
    window.localStorage.setItem(SPEED_KEY, '1.3');
    const fetchFn = fakeFetch(() => new Response(new Uint8Array(4), { headers: { 'X-Korvi-Voice': voice } }));
    const estimate = new VoiceWakeEstimate();
    estimate.setCloud(true);
    estimate.start(20);
    await makeSpeechFetch(estimate)('Hello.', 'Before.', '', new AbortController().signal);
    expect(JSON.parse(String(callOf(fetchFn).body))).toEqual({ text: 'Hello.', previous_text: 'Before.', next_text: '', speed: 1.3 });
    expect([estimate.waking, estimate.cloud]).toEqual([stillWaking, stillWaking]);
  });
});
