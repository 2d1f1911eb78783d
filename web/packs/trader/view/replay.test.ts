import { describe, expect, it } from 'vitest';
import type { DrawingObject } from '../drawings/objects';
import { replayProgress, replayWindow, stepReplay } from './replay';

const times = Array.from({ length: 100 }, (_, i) => (i + 1) * 60_000);
const zone = (t1: number): DrawingObject => ({ id: 'z', type: 'zone', t1, p1: 1, p2: 2 });
const plan = (t1: number): DrawingObject => ({ id: 'p', type: 'position', t1, t2: t1 * 2, entry: [1, 1], stop: 0.9, targets: [1.2] });

describe('the replay of how a setup formed', () => {
  it.each([
    ['a dozen bars before the first drawing to the plan', [zone(times[50]), plan(times[70])], { start: 38, end: 70 }],
    ['from the first bar when the drawings start early', [zone(times[5]), plan(times[9])], { start: 0, end: 9 }],
    ['to the last bar when the plan is newer than every bar', [zone(times[95]), plan(times[99] + 1)], { start: 83, end: 99 }],
    ['one bar when the plan carries no time', [zone(times[40]), plan(0)], { start: 28, end: 28 }],
  ])('runs %s', (_, drawings, window) => {
    expect(replayWindow(times, drawings)).toEqual({ ...window, cursor: window.start, playing: true });
  });

  it('has nothing to replay without bars or dated drawings', () => {
    expect(replayWindow([], [plan(times[3])])).toBeNull();
    expect(replayWindow(times, [zone(0)])).toBeNull();
  });

  it('steps within the window and stops playing at its end', () => {
    let r = replayWindow(times, [zone(times[50]), plan(times[52])])!;
    expect(r).toMatchObject({ start: 38, end: 52 });
    expect(stepReplay(r, -1).cursor).toBe(38);
    for (let i = 0; i < 20; i++) r = stepReplay(r, 1);
    expect(r).toMatchObject({ cursor: 52, playing: false });
    expect(replayProgress(r)).toBe(1);
    expect(replayProgress({ start: 4, end: 4, cursor: 4, playing: false })).toBe(1);
  });
});
