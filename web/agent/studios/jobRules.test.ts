import { describe, expect, it } from 'vitest';
import { cloudVideoWhat, imageWhat, localVideoWhat, readStage, stepOf } from './jobRules';

describe('job descriptions', () => {
  it.each([
    [{ count: 1, size: '512', edit: true }, '1 image at 512 px, from your attached image'],
    [{ count: 4, size: '2K', aspect_ratio: '16:9', edit: true }, '4 images at 2K, 16:9, from your attached images'],
    [{ count: 2, size: '2K' }, '2 images at 2K'],
  ])('an image job %o reads %s', (card, text) => {
    expect(imageWhat(card)).toBe(text);
  });

  it.each([
    [{ seconds: 5, resolution: '1080p', aspect_ratio: '16:9' }, '5 seconds · 1080p · 16:9 · with sound'],
    [{ seconds: 1, audio: false, image: { name: 'cat.png' } }, '1 second · no sound, starting from cat.png'],
  ])('a cloud video %o reads %s', (card, text) => {
    expect(cloudVideoWhat(card)).toBe(text);
  });

  it('a local video reads by its shape', () => {
    expect(localVideoWhat({ seconds: 8, ratio: '720:1280' })).toBe('8-second portrait video');
    expect(localVideoWhat({ seconds: 8, ratio: '1280:720', image: { name: 'a.jpg' } })).toBe('8-second landscape video, starting from a.jpg');
  });

  it('an unknown stage word reads as making, the second step', () => {
    expect(stepOf(readStage('rendering'))).toBe(1);
    expect(stepOf(readStage('saving'))).toBe(2);
  });
});
