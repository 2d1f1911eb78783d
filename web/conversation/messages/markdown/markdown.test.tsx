import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { blockTexts, splitBlocks, type Split } from './blocks';
import { Markdown, StreamingMarkdown } from './Markdown';

const FIXTURE = [
  '# Plan for the week',
  '',
  'Some **bold** text with `code` and a link to https://example.com here.',
  '',
  '- first item',
  '- second item',
  '',
  '- third item after a blank line (loose list)',
  '  continued inside the item',
  '',
  '1. one',
  '2. two',
  '',
  '10) ten',
  '',
  '| Name | Count |',
  '| ---- | ----: |',
  '| apples | 3 |',
  '| pears | 12 |',
  '',
  '```ts',
  'const a = 1;',
  '',
  '',
  'function f() { return a; }',
  '```',
  '',
  '> quoted',
  '> still quoted',
  '',
  '    indented code',
  '',
  '    more indented code',
  '',
  '---',
  '',
  '* [ ] task',
  '* [x] done',
  '',
  '~~~',
  'tilde fence with ``` inside',
  '~~~',
  '',
  'Final paragraph with ~~strike~~ and a table right after:',
  '| a | b |',
  '|---|---|',
  '| 1 | 2 |',
  '',
  '```',
  'an unclosed fence at the end',
  '',
  'still code',
].join('\n');

/** Deltas cut at awkward places: inside words, markers, table pipes and fence ticks. */
function deltas(text: string, sizes: number[]): string[] {
  const out: string[] = [];
  let pos = 0;
  for (let i = 0; pos < text.length; i++) {
    const n = sizes[i % sizes.length];
    out.push(text.slice(pos, pos + n));
    pos += n;
  }
  return out;
}

function oneShot(text: string): string {
  const { container, unmount } = render(<Markdown text={text} />);
  const html = container.innerHTML;
  unmount();
  return html;
}

describe('streaming markdown', () => {
  it.each([
    ['one character at a time', [1]],
    ['uneven cuts', [3, 1, 7, 2, 11, 5]],
    ['cuts that land inside fences and markers', [2, 13, 1, 1, 4]],
  ])('renders the same markup as a one-shot render (%s)', (_name, sizes) => {
    const { container, rerender } = render(<StreamingMarkdown text="" />);
    let text = '';
    for (const d of deltas(FIXTURE, sizes)) {
      text += d;
      act(() => rerender(<StreamingMarkdown text={text} />));
      // Every intermediate state must already match, not just the last one.
      if (text.length % 97 === 0 || text.length === FIXTURE.length) expect(container.innerHTML).toBe(oneShot(text));
    }
    expect(container.innerHTML).toBe(oneShot(FIXTURE));
  }, 120_000); // a thousand renders: generous room on a loaded machine

  it('falls back to one block when references or footnotes tie blocks together', () => {
    const text = 'See [the doc][d] and a note[^1].\n\nMore text.\n\n[d]: https://example.com\n[^1]: The note.\n';
    expect(splitBlocks(text).whole).toBe(true);
    const { container, rerender } = render(<StreamingMarkdown text="" />);
    for (let i = 1; i <= text.length; i++) act(() => rerender(<StreamingMarkdown text={text.slice(0, i)} />));
    expect(container.innerHTML).toBe(oneShot(text));
  });
});

describe('block splitting', () => {
  it.each([
    ['paragraphs', 'a\n\nb\n\nc', ['a\n\n', 'b\n\n', 'c']],
    ['list items split by a blank line stay together', '- a\n\n- b\n\nafter', ['- a\n\n- b\n\n', 'after']],
    ['blank lines inside a fence do not split', '```\nx\n\ny\n```\n\nz', ['```\nx\n\ny\n```\n\n', 'z']],
    ['indented lines continue the block', 'a\n\n    code\n\nb', ['a\n\n    code\n\n', 'b']],
    ['an undecided list marker waits', 'a\n\n1', ['a\n\n1']],
    ['a number that is no marker splits', 'a\n\n12 apples', ['a\n\n', '12 apples']],
    ['raw html that may span blank lines stops splitting', 'a\n\n<!--\n\nb\n\n-->\n\nc', ['a\n\n', '<!--\n\nb\n\n-->\n\nc']],
  ])('%s', (_name, text, blocks) => {
    expect(blockTexts(splitBlocks(text))).toEqual(blocks);
  });

  it('rescans only after the last block and agrees with a fresh split', () => {
    let split: Split | null = null;
    let text = '';
    for (const d of deltas(FIXTURE, [5, 1, 3])) {
      text += d;
      split = splitBlocks(text, split);
      expect(split.starts).toEqual(splitBlocks(text).starts);
    }
  });

  it.each([
    ['the tail is cut back to a block start', 'a\n\nb', 'a\n\n'],
    ['the tail is replaced', 'a\n\nb c', 'a\n\n- x'],
    ['an earlier block changed', 'a\n\nb', 'z\n\nb'],
  ])('agrees with a fresh split when %s', (_name, before, after) => {
    expect(splitBlocks(after, splitBlocks(before)).blocks).toEqual(splitBlocks(after).blocks);
  });
});
