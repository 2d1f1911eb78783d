import { describe, expect, it } from 'vitest';
import { chatImages } from './MediaSections';

const result = (ids: number[]) => ({
  cards: [{ type: 'image_result', images: ids.map((n) => ({ file_id: `f${n}`, name: `${n}.png`, storage_key: `f${n}/${n}.png` })) }],
});

describe("the chat's images", () => {
  it('lists the newest 12, newest first, across result cards', () => {
    const messages = [result([1, 2, 3, 4, 5, 6, 7, 8]), { cards: [{ type: 'video_result' }] }, result([9, 10, 11, 12, 13, 14])];
    expect(chatImages(messages).map((i) => i.file_id)).toEqual([14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3].map((n) => `f${n}`));
  });
});
