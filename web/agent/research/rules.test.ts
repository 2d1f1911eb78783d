import { describe, expect, it } from 'vitest';
import { formatLabel, openFormat, readFormats, reportLine, reportName, scanPostsText } from './rules';

describe('research report card', () => {
  it.each([
    ['Market study.PDF', 'Market study'],
    ['Notes.docx', 'Notes'],
    ['plan.md.md', 'plan.md'],
    ['data.csv', 'data.csv'],
  ])('%s is shown as %s', (name, shown) => expect(reportName(name)).toBe(shown));

  it.each([
    [300, 'Research report · 1 KB'],
    [2600, 'Research report · 3 KB'],
    [undefined, 'Research report'],
  ])('size %s reads %s', (size, line) => expect(reportLine(size)).toBe(line));

  it('opens the Word file when there is no PDF and names each format', () => {
    const formats = readFormats([{ format: 'docx', upload_id: 'u1' }, { format: 'md', upload_id: 'u2' }, { format: 'pdf' }]);
    expect(openFormat(formats)?.uploadId).toBe('u1');
    expect(formats.map((f) => formatLabel(f.format))).toEqual(['Word', 'Markdown']);
    expect(openFormat(readFormats([{ format: 'md', upload_id: 'a' }, { format: 'PDF', upload_id: 'b' }]))?.uploadId).toBe('b');
    expect(formatLabel('epub')).toBe('EPUB');
  });
});

describe('analyst scan card', () => {
  it.each([
    [1, 0, '1 post'],
    [40, 12, '40 posts (12 already read)'],
  ])('%d to fetch, %d read before', (n, k, text) => expect(scanPostsText(n, k)).toBe(text));
});
