import { describe, expect, it } from 'vitest';
import { frameShape, videoSizeText } from './videoRules';

describe('video facts', () => {
  it.each([
    [12_582_912, '12 MB'],
    [512, '1 KB'],
    [5_242_880, '5.0 MB'],
    [0, ''],
    [undefined, ''],
  ])('%s bytes read %s', (bytes, out) => expect(videoSizeText(bytes)).toBe(out));

  it.each([
    ['9:16', '9 / 16'],
    ['100:1', '16 / 9'],
    ['0:1', '16 / 9'],
    [null, '16 / 9'],
  ])('the ratio %s frames as %s', (ratio, out) => expect(frameShape(ratio)).toBe(out));
});
