import { describe, expect, it, vi } from 'vitest';
import { progressText, uploadAll } from './uploads';

describe('uploading a batch', () => {
  it('stops at the first failed file and returns its error', async () => {
    const files = ['a.txt', 'b.txt', 'c.txt'].map((n) => new File(['x'], n));
    const problem = new Error('413: too big');
    const upload = vi.fn((file: File) => (file.name === 'b.txt' ? Promise.reject(problem) : Promise.resolve({})));
    expect(await uploadAll(files, upload, () => {})).toBe(problem);
    expect(upload.mock.calls.map(([f]) => f.name)).toEqual(['a.txt', 'b.txt']);
  });

  it.each([
    [0.42, 'Uploading a.pdf… 42%'],
    [1, 'Opening a.pdf…'],
  ])('progress %s', (f, want) => expect(progressText('a.pdf', f)).toBe(want));
});
