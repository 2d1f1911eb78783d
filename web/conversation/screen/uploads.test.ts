import { describe, expect, it } from 'vitest';
import { progressLine, uploadCard } from './uploads';

describe('the upload card', () => {
  const files = [
    { id: 'a', name: 'talk.mp3', extraction_status: 'processing', progress: 'Listening · 40%' },
    { id: 'b', name: 'done.pdf', extraction_status: 'ready' },
  ];
  it.each([
    ['an upload under way', progressLine('plan.pdf', 0.5), [], { title: 'Uploading your file', line: 'Uploading plan.pdf… 50%' }],
    ['an upload that arrived', progressLine('plan.pdf', 1), [], { title: 'Opening your file so I can read it', line: 'Opening plan.pdf…' }],
    ['an attached file still being read', '', ['b', 'a'], { title: 'Opening your file so I can read it', line: 'Listening · 40%' }],
    ['a file being read that is not attached', '', ['b'], null],
  ])('%s', (_name, line, attached, card) => {
    expect(uploadCard(line, files, attached)).toEqual(card);
  });
});
