import { describe, expect, it } from 'vitest';
import { bandBars, keyTempo, minutesSeconds, monoLevel, monoText, peakLevel, playbackChange } from './mixRules';

describe('the mix report', () => {
  it.each([
    [0.3, 'problem'],
    [-0.5, 'watch'],
    [undefined, 'watch'],
    [-1.5, 'fine'],
  ])('a true peak of %s is %s', (v, level) => {
    expect(peakLevel(v)).toBe(level);
  });

  it.each([
    [null, 'mono file', 'fine'],
    [4.2, 'loses 4.2 dB', 'watch'],
    [7, 'loses 7.0 dB', 'problem'],
    [1, 'mono-safe', 'fine'],
  ])('a mono loss of %s reads %s (%s)', (v, text, level) => {
    expect(monoText(v)).toBe(text);
    expect(monoLevel(v)).toBe(level);
  });

  it.each([
    [-0.2, 'about the same'],
    [-3.26, 'turned down 3.3 dB'],
    [2, 'turned up to 2.0 dB (if peaks allow)'],
    [undefined, '--'],
  ])('a playback change of %s reads %s', (v, text) => {
    expect(playbackChange(v)).toBe(text);
  });

  it('draws bands against the loudest, at least 4 percent, named without brackets', () => {
    expect(bandBars({ 'Bass (60-250 Hz)': -10, Air: -60 })).toEqual([
      { name: 'Bass', height: 100 },
      { name: 'Air', height: 4 },
    ]);
  });

  it('reads key and tempo with unclear parts, and the length as m:ss', () => {
    expect(keyTempo('A minor', undefined)).toBe('A minor · unclear');
    expect(keyTempo(undefined, undefined)).toBeNull();
    expect(minutesSeconds(185)).toBe('3:05');
  });
});
