import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Classify, ToneResult } from './toneListener';
import { averageTo16k, soundLabel, ToneListener, turnLoudness } from './toneListener';

/** One frame of 521 scores, zero except the given classes. */
function frame(scores: Record<number, number>): number[] {
  const f = new Array(521).fill(0);
  for (const [c, v] of Object.entries(scores)) f[Number(c)] = v;
  return f;
}

/** Levels of a turn: quiet between words at `floor`, speech at `speech` dB. */
const turnLevels = (speech: number, floor = -60) => [...new Array(20).fill(floor), ...new Array(20).fill(speech)];

interface Turn {
  seconds?: number;
  speechDb?: number;
}

/** Runs one turn through the listener at 48 kHz and returns its tone. */
async function turn(listener: ToneListener, { seconds = 1, speechDb }: Turn = {}): Promise<ToneResult | null> {
  listener.begin(48_000);
  if (speechDb !== undefined) for (const l of turnLevels(speechDb)) listener.addLevel(l);
  const block = new Float32Array(2_400).fill(0.1);
  for (let held = 0; held < seconds * 48_000; held += block.length) listener.addAudio(block);
  return listener.end();
}

function listenerWith(classify: Classify) {
  const listener = new ToneListener({ classify });
  listener.enabled = true;
  return listener;
}

describe('sound labels', () => {
  it.each([
    ['screaming is tried before laughter', [frame({ 13: 0.3, 11: 0.4 })], { label: 'screaming', confidence: 'medium', source: 'sound' }],
    ['the best frame counts', [frame({ 19: 0.1 }), frame({ 21: 0.5 })], { label: 'crying_or_upset', confidence: 'high', source: 'sound' }],
    ['a shout reaches yelling', [frame({ 6: 0.26 })], { label: 'yelling_or_angry', confidence: 'medium', source: 'sound' }],
    ['a groan reaches sighing', [frame({ 33: 0.5 })], { label: 'sighing_or_frustrated', confidence: 'high', source: 'sound' }],
    ['scores under every threshold', [frame({ 11: 0.34, 13: 0.19, 0: 0.99 })], null],
    ['no frames', [], null],
  ])('%s', (_name, frames, result) => {
    expect(soundLabel(frames)).toEqual(result);
  });
});

describe('turn loudness', () => {
  it.each([
    ['fewer than 10 levels', new Array(9).fill(-20), null],
    ['no speech above the floor', new Array(30).fill(-50), null],
    ['speech over a quiet room', turnLevels(-20), -20],
    ['the loud part at its 80th percentile', [...new Array(10).fill(-60), -30, -29, -28, -27, -26, -25, -24, -23, -22, -21], -22],
  ])('%s', (_name, levels, loudness) => {
    expect(turnLoudness(levels)).toBe(loudness);
  });
});

describe('averaging to 16 kHz', () => {
  it.each([
    ['48 kHz means of three', 48_000, [3, 0, 0, 6, 6, 6, 1], [1, 6]],
    ['16 kHz as it is', 16_000, [1, 2], [1, 2]],
  ])('%s', (_name, rate, input, output) => {
    expect([...averageTo16k(new Float32Array(input), rate)]).toEqual(output);
  });

  it('gives 44.1 kHz audio its 16 kHz length', () => {
    expect(averageTo16k(new Float32Array(44_100).fill(0.5), 44_100)).toEqual(new Float32Array(16_000).fill(0.5));
  });
});

describe('ToneListener', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('gives no sound label to a turn of 0.2 s', async () => {
    const classify = vi.fn(async () => [frame({ 11: 0.9 })]);
    expect(await turn(listenerWith(classify), { seconds: 0.2 })).toBeNull();
    expect(classify).not.toHaveBeenCalled();
  });

  it('hears nothing while tone hearing does not apply, or after a cancel', async () => {
    const classify = vi.fn(async () => [frame({ 11: 0.9 })]);
    const listener = new ToneListener({ classify });
    expect(await turn(listener)).toBeNull();
    listener.enabled = true;
    listener.begin(48_000);
    listener.addAudio(new Float32Array(48_000));
    listener.cancel();
    expect(await listener.end()).toBeNull();
    expect(classify).not.toHaveBeenCalled();
  });

  it('never gives a loudness label to the first three turns', async () => {
    const listener = listenerWith(async () => []);
    const tones = [];
    for (const speechDb of [-5, -30, -30, -5]) tones.push(await turn(listener, { speechDb }));
    expect(tones).toEqual([null, null, null, { label: 'yelling_or_angry', confidence: 'high', source: 'loudness' }]);
  });

  it.each([
    ['7 dB over the usual', -23, null],
    ['8 dB over the usual', -22, { label: 'yelling_or_angry', confidence: 'medium', source: 'loudness' }],
    ['12 dB over the usual', -18, { label: 'yelling_or_angry', confidence: 'high', source: 'loudness' }],
  ])('judges a turn %s', async (_name, speechDb, tone) => {
    const listener = listenerWith(async () => []);
    for (let i = 0; i < 3; i++) await turn(listener, { speechDb: -30 });
    expect(await turn(listener, { speechDb })).toEqual(tone);
  });

  it('makes a loud turn that sounds like yelling a certain yell', async () => {
    const listener = listenerWith(async () => [frame({ 9: 0.3 })]);
    for (let i = 0; i < 3; i++) await turn(listener, { speechDb: -30, seconds: 0.1 });
    expect(await turn(listener, { speechDb: -20 })).toEqual({ label: 'yelling_or_angry', confidence: 'high', source: 'sound' });
  });

  it.each([
    ['takes longer than 900 ms', () => new Promise<number[][]>((resolve) => setTimeout(() => resolve([frame({ 11: 0.9 })]), 901))],
    ['fails', () => Promise.reject(new Error('no model'))],
  ])('falls back to loudness when the classifier %s', async (_name, classify) => {
    const listener = listenerWith(classify);
    for (let i = 0; i < 3; i++) await turn(listener, { speechDb: -30, seconds: 0.1 });
    const tone = turn(listener, { speechDb: -10 });
    await vi.advanceTimersByTimeAsync(900);
    expect(await tone).toEqual({ label: 'yelling_or_angry', confidence: 'high', source: 'loudness' });
  });

  it('keeps the first 15 s of a 20 s turn, brought to 16 kHz', async () => {
    const classify = vi.fn<Classify>(async () => []);
    await turn(listenerWith(classify), { seconds: 20 });
    expect(classify.mock.calls[0][0]).toHaveLength(15 * 16_000);
  });
});
