import { describe, expect, it } from 'vitest';
import { displayName, pickFolderFiles, processingLine } from './attachments';
import { classifyPaste, pasteAction, type PasteKind } from './paste';

describe('paste classification', () => {
  it.each<[string, string, PasteKind]>([
    ['2,001 characters', 'x'.repeat(2001), 'long-text'],
    ['2,000 characters', 'x'.repeat(2000), 'text'],
    ['31 lines', Array(31).fill('a').join('\n'), 'long-text'],
    ['30 lines', Array(30).fill('a').join('\n'), 'text'],
    ['a file name', ' report.pdf ', 'name-only'],
    ['nothing', '', 'name-only'],
    ['an unknown extension', 'notes.xyz', 'text'],
    ['a leading dot', '.pdf', 'text'],
    ['two blanks in a row', 'my  report.pdf', 'text'],
    ['a forbidden character', 'what?.pdf', 'text'],
    ['a sentence', 'see you at 5', 'text'],
  ])('%s', (_name, text, kind) => {
    expect(classifyPaste([], text)).toBe(kind);
  });

  const file = new File(['x'], 'a.png', { type: 'image/png' });
  it.each([
    ['files are attached', [file], 'hi', false, false, 'attach'],
    ['long text becomes a file', [], 'x'.repeat(2001), false, true, 'attach'],
    ['a file name asks the shell', [], 'report.pdf', false, true, 'ask-shell'],
    ['plain text outside the composer is inserted', [], 'hello', false, false, 'insert'],
    ['plain text in the composer is left to the box', [], 'hello', false, true, 'default'],
    ['a plain paste never turns long text into a file', [], 'x'.repeat(2001), true, false, 'insert'],
    ['a plain paste of a file name inserts it', [], 'report.pdf', true, false, 'insert'],
    ['a plain paste in the composer is left to the box', [], 'x'.repeat(2001), true, true, 'default'],
  ])('%s', (_name, files, text, plain, inComposer, kind) => {
    const action = pasteAction(files as File[], text as string, { plain: plain as boolean, inComposer: inComposer as boolean });
    expect(action.kind).toBe(kind);
    if (action.kind === 'attach' && !(files as File[]).length) expect(action.files[0].name).toBe('Pasted text.txt');
  });
});

describe('attachments', () => {
  it.each([
    [{ id: '1', name: 'Pasted text.txt', size_bytes: 7000 }, 'Pasted text, 3 pages'],
    [{ id: '1', name: 'Pasted text.txt', size_bytes: 1 }, 'Pasted text, 1 page'],
    [{ id: '1', name: 'Pasted text.txt', size_bytes: 0 }, 'Pasted text, 1 page'],
    [{ id: '1', name: 'Pasted text.txt' }, 'Pasted text.txt'],
    [{ id: '1', name: 'plan.pdf', size_bytes: 7000 }, 'plan.pdf'],
  ])('names %o as %s', (f, name) => {
    expect(displayName(f)).toBe(name);
  });

  it('names the first file still processing and counts the rest', () => {
    expect(
      processingLine([
        { id: '1', name: 'a.pdf', status: 'ready' },
        { id: '2', name: 'b.pdf', extraction_status: 'processing', progress: 'Reading page 2' },
        { id: '3', name: 'c.pdf', extraction_status: 'processing' },
        { id: '4', name: 'd.pdf', extraction_status: 'processing' },
      ]),
    ).toBe('b.pdf: Reading page 2 (+2 more)');
    expect(processingLine([{ id: '1', name: 'a.pdf' }])).toBeNull();
  });

  const inFolder = (path: string, size = 3) => {
    const f = new File(['x'.repeat(size)], path.split('/').pop()!);
    Object.defineProperty(f, 'webkitRelativePath', { value: path });
    return f;
  };

  it('keeps 40 of 45 visible files of a folder and notes the 3 hidden ones', () => {
    const files = [
      ...Array.from({ length: 45 }, (_, i) => inFolder(`proj/src/f${i}.ts`)),
      inFolder('proj/.git/HEAD'),
      inFolder('proj/node_modules/x/index.js'),
      inFolder('proj/empty.txt', 0),
    ];
    const { kept, note } = pickFolderFiles(files);
    expect(kept).toHaveLength(40);
    expect(kept[0].name).toBe('f0.ts');
    expect(note).toBe('Folder added: 3 hidden or empty files skipped; only the first 40 of 45 files were added.');
  });

  it('adds a small folder without a note, even when the picked folder itself is hidden', () => {
    expect(pickFolderFiles([inFolder('.config/a.json'), inFolder('.config/sub/b.json')])).toMatchObject({ note: null });
  });
});
