import { describe, expect, it } from 'vitest';
import { type Note, pianoRoll } from './pianoRoll';

const melody: Note[] = [
  [0, 0, 1, 60],
  [0, 1, 1, 62],
  [0, 2, 2, 64],
];

describe('the piano roll', () => {
  it('places notes by beat and pitch, with a line at each bar boundary', () => {
    const roll = pianoRoll(melody, 8, 4, [false]);
    // Rows run 65 down to 59: seven rows of 120/7.
    expect(roll.boxes[0]).toMatchObject({ x: 0, w: 69.5 });
    expect(roll.boxes[2].y).toBeCloseTo(120 / 7);
    expect(roll.bars).toEqual([0, 280, 560]);
  });

  it.each([
    ['no beats', 0, 4],
    ['no beats per bar', 8, 0],
    ['neither', 0, 0],
  ])('with %s, stays finite and ends', (_name, beats, perBar) => {
    const roll = pianoRoll(melody, beats, perBar, [false]);
    for (const b of roll.boxes) for (const v of [b.x, b.y, b.w, b.h]) expect(Number.isFinite(v)).toBe(true);
    expect(roll.bars.length).toBeGreaterThan(1);
    expect(roll.bars.every(Number.isFinite)).toBe(true);
  });

  it('draws drum-only music below the default melodic rows', () => {
    const roll = pianoRoll([[1, 0, 1, 36], [1, 1, 1, 42]], 4, 4, [false, true]);
    const rowH = 120 / (25 + 2 + 1);
    expect(roll.boxes.map((b) => b.y / rowH)).toEqual([26, 27].map((r) => expect.closeTo(r)));
  });
});
