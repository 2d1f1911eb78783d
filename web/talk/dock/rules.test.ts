import { describe, expect, it } from 'vitest';
import { barScale, caption, nextLevel, repliesTitle, type DockFacts } from './rules';

describe('dock texts', () => {
  const base: DockFacts = { talk: false, listening: false, speaking: false, holdMode: false, held: false, muted: false, inputSupport: true, micBlocked: false, replying: false };
  it.each<[Partial<DockFacts>, string]>([
    [{}, 'Talk to Korvi'],
    [{ micBlocked: true }, 'Microphone is off for Korvi'],
    [{ talk: true }, 'Talk is on'],
    [{ talk: true, muted: true, listening: true }, 'Muted'],
    [{ talk: true, listening: true, speaking: true }, 'Listening… Korvi paused'],
    [{ talk: true, speaking: true }, 'Korvi is speaking · talk to interrupt'],
    [{ holdMode: true }, 'Hold to talk'],
    [{ holdMode: true, held: true }, 'Starting…'],
    [{ holdMode: true, held: true, listening: true }, 'Release to send'],
  ])('caption for %o', (change, text) => {
    expect(caption({ ...base, ...change })).toBe(text);
  });

  it.each([
    [false, true, 'Korvi', "Voice playback isn't available"],
    [true, false, '', 'Have Korvi read his replies aloud, even when you type.'],
    [true, true, 'Samantha (System)', 'Korvi reads his replies aloud in the Samantha voice. Click to turn off.'],
    [true, true, 'Ava (apple)', 'Korvi reads his replies aloud in the Ava voice. Click to turn off.'],
    [true, true, '', 'Korvi reads his replies aloud. Click to turn off.'],
  ])('voice replies title (output %s, on %s, %s)', (output, on, name, title) => {
    expect(repliesTitle(output, on, name)).toBe(title);
  });
});

describe('waveform', () => {
  it('rises at once and falls slowly', () => {
    expect(nextLevel(0.2, 0.9)).toBe(0.9);
    expect(nextLevel(1, 0)).toBeCloseTo(0.85);
  });
  it.each([
    [0.5, 0, 0, false, false, 0.12],
    [1, 0, 0, true, true, 0.47],
    [1, 0, Math.PI / 2, false, true, 1],
    [1, 8, -0.9 * 8 - Math.PI / 2, false, true, 0.12 + (3 / 11) * 0.5 * 0.88],
  ])('value %s bar %s phase %s reduced %s live %s', (value, i, phase, reduced, live, scale) => {
    expect(barScale(value, i, phase, reduced, live)).toBeCloseTo(scale);
  });
});
