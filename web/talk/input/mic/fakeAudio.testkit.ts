// Test kit: a microphone stream and an audio context with just what the capture code touches.

import { vi } from 'vitest';

function fakeTrack() {
  const listeners: (() => void)[] = [];
  return {
    enabled: true,
    stop: vi.fn(),
    getSettings: () => ({ echoCancellation: true, sampleRate: 48_000 }),
    addEventListener: (_: string, fn: () => void) => listeners.push(fn),
    end: () => listeners.forEach((l) => l()),
  };
}

export function fakeStream() {
  const track = fakeTrack();
  return { track, stream: { getTracks: () => [track], getAudioTracks: () => [track] } as unknown as MediaStream };
}

export function fakeContext(level = 0.1) {
  const node = () => ({ connect: vi.fn(), disconnect: vi.fn() });
  const processor = { ...node(), onaudioprocess: null as null | ((e: unknown) => void) };
  const st = { state: 'suspended' };
  const levels = { level };
  const ctx = {
    get state() {
      return st.state;
    },
    sampleRate: 48_000,
    destination: {},
    resume: vi.fn(async () => void (st.state = 'running')),
    close: vi.fn(async () => {}),
    createMediaStreamSource: () => node(),
    createAnalyser: () => ({
      ...node(),
      fftSize: 0,
      frequencyBinCount: 512,
      getFloatTimeDomainData: (b: Float32Array) => b.fill(levels.level),
      getFloatFrequencyData: (b: Float32Array) => b.fill(-60),
    }),
    createScriptProcessor: () => processor,
  };
  const feed = (samples: number) =>
    processor.onaudioprocess?.({ inputBuffer: { getChannelData: () => new Float32Array(samples).fill(0.2) } });
  /** Sets the analyser's level for the next reads, in dB. */
  const setDb = (db: number) => void (levels.level = 10 ** (db / 20));
  return { ctx: ctx as unknown as AudioContext, raw: ctx, feed, setDb };
}
