import { describe, expect, it, vi } from 'vitest';
import { MicCapture, voiceProbability } from './capture';
import { fakeContext, fakeStream } from './fakeAudio.testkit';
import { fakeClock } from '../fakeClock.testkit';

describe('opening the microphone', () => {
  it('falls back to the default microphone when the chosen one fails', async () => {
    const { stream } = fakeStream();
    const getUserMedia = vi.fn().mockRejectedValueOnce(new Error('gone')).mockResolvedValue(stream);
    const { ctx, raw } = fakeContext();
    const cap = await MicCapture.open({ mediaDevices: { getUserMedia }, audioContext: () => ctx, clock: fakeClock() }, 'usb-1');
    expect(getUserMedia.mock.calls.map((c) => (c[0].audio as MediaTrackConstraints).deviceId)).toEqual([{ exact: 'usb-1' }, undefined]);
    expect(raw.resume).toHaveBeenCalled();
    expect(cap.settings).toEqual({ echoCancellation: true, noiseSuppression: null, autoGainControl: null, sampleRate: 48_000 });
  });

  it.each([
    ['no capture function', false, 'getUserMedia is not available'],
    ['no Web Audio', true, 'Web Audio is not available'],
  ])('fails with %s', async (_n, canCapture, message) => {
    const { stream, track } = fakeStream();
    const mediaDevices = canCapture ? { getUserMedia: async () => stream } : {};
    await expect(MicCapture.open({ mediaDevices, audioContext: () => null })).rejects.toThrow(message);
    if (canCapture) expect(track.stop).toHaveBeenCalled();
  });
});

describe('a live capture', () => {
  async function live() {
    const clock = fakeClock();
    const { stream, track } = fakeStream();
    const fake = fakeContext();
    const cap = await MicCapture.open({ mediaDevices: { getUserMedia: async () => stream }, audioContext: () => fake.ctx, clock });
    return { cap, clock, track, ...fake };
  }

  it('reports levels every 20 ms, and −100 while muted', async () => {
    const { cap, clock } = await live();
    const levels: number[] = [];
    cap.hooks.onLevel = (db, since) => levels.push(Math.round(db), since);
    await clock.advance(40);
    cap.setMuted(true);
    await clock.advance(20);
    expect(levels).toEqual([-20, 20, -20, 20, -100, 20]);
  });

  it('buffers blocks until a sink attaches, sends the newest within the pre-roll, then streams live', async () => {
    const { cap, feed } = await live();
    for (let i = 0; i < 3; i++) feed(24_000); // three 500 ms blocks
    const sink = vi.fn();
    expect(cap.setStreamAudio(sink, 1_200)).toBe(1_000);
    feed(2_048);
    expect(sink.mock.calls.map((c) => c[0].length)).toEqual([24_000, 24_000, 2_048]);
    cap.setStreamAudio(null);
    feed(2_048);
    expect(sink).toHaveBeenCalledTimes(3);
  });

  it('muting disables the track, drops blocks and clears the pre-roll', async () => {
    const { cap, feed, track } = await live();
    feed(24_000);
    cap.setMuted(true);
    feed(24_000);
    cap.setMuted(false);
    expect(track.enabled).toBe(true);
    expect(cap.setStreamAudio(vi.fn(), 4_000)).toBe(0);
  });

  it('calls on ended once and closes everything', async () => {
    const { cap, track, raw, clock } = await live();
    const ended = vi.fn();
    cap.hooks.onEnded = ended;
    track.end();
    track.end();
    cap.close();
    expect(ended).toHaveBeenCalledTimes(1);
    expect(track.stop).toHaveBeenCalled();
    expect(raw.close).toHaveBeenCalled();
    expect(clock.pending()).toBe(0);
  });
});

describe('voice probability', () => {
  const bins = (fn: (hz: number) => number) => Array.from({ length: 512 }, (_, i) => fn((i * 48_000) / 1024));
  it.each([
    ['flat noise', bins(() => -50), 0],
    ['silence', bins(() => -Infinity), 0],
    ['a voice-like peak at 500 Hz', bins((hz) => (Math.abs(hz - 500) < 100 ? -20 : -90)), 1],
    ['rumble below 250 Hz', bins((hz) => (hz < 250 ? -20 : -90)), 0],
  ])('%s gives %f', (_n, spectrum, p) => {
    expect(voiceProbability(spectrum, 48_000, 1024)).toBe(p);
  });
});
