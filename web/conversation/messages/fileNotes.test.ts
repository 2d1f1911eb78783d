import { describe, expect, it } from 'vitest';
import { fileReadSummary } from './FileReadNotes';
import { fileNote } from './InlineCards';

describe('the short notes for files kept elsewhere', () => {
  it.each([
    [{ type: 'files_elsewhere', names: ['a.pdf', 'b.txt', 'c.png', 'd.doc', 'e.csv'] }, 'File on another device: a.pdf, b.txt, c.png and 2 more'],
    [{ type: 'files_elsewhere', names: ['a.pdf'] }, 'File on another device: a.pdf'],
    [{ type: 'files_elsewhere', names: [] }, 'A file on another device'],
    [{ type: 'file_bundle', count: 1 }, 'This chat has 1 file. Open Korvi Web to download it.'],
    [{ type: 'file_bundle', count: 4 }, 'This chat has 4 files. Open Korvi Web to download them.'],
    [{ type: 'file_bundle', count: -2 }, 'This chat has 0 files. Open Korvi Web to download them.'],
    [{ type: 'task_result', title: '  ', status: 'failed', files: 3 }, "A task didn't finish. Open Korvi Web to see why."],
    [{ type: 'task_result', title: 'Report', status: 'done', files: 1 }, 'Report made 1 file. Open Korvi Web to download it.'],
    [{ type: 'task_result', title: 'Report', status: 'done', files: 2 }, 'Report made 2 files. Open Korvi Web to download them.'],
    [{ type: 'task_result', title: 'Report', status: 'done', files: 0 }, 'Report finished with no files. Open Korvi Web to see why.'],
  ])('%j', (card, text) => {
    expect(fileNote(card)).toBe(text);
  });
});

describe('fileReadSummary', () => {
  const read = (name: string, more: Record<string, unknown> = {}) => ({ type: 'file_read', file: { name, partial: false, ...more } });
  it('names whole reads in order, with page counts, and keeps partial reads apart', () => {
    const partial = { type: 'file_read', file: { name: 'big.pdf', partial: true, line: 'Read pages 1 to 40 of big.pdf' } };
    const cards = [read('a.txt'), read('b.pdf', { pages: 1200, estimated: true }), partial, read('c.pdf', { pages: 3 }), { type: 'link' }];
    expect(fileReadSummary(cards)).toEqual({ line: 'Read a.txt, b.pdf (about 1,200 pages) and c.pdf (3 pages)', partial: [partial] });
    expect(fileReadSummary([read('one.pdf', { pages: 1 })]).line).toBe('Read one.pdf');
    expect(fileReadSummary([partial]).line).toBe('');
  });
});
