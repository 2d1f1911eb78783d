import { act, cleanup, render } from '@testing-library/react';
import type { ComponentProps } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Markdown, StreamingMarkdown } from './Markdown';

// Counts how often each source text is handed to the markdown parser.
const parsed = vi.hoisted(() => new Map<string, number>());
vi.mock('react-markdown', async (importOriginal) => {
  const real = await importOriginal<typeof import('react-markdown')>();
  const Counting = (props: ComponentProps<typeof real.default>) => {
    const source = String(props.children ?? '');
    parsed.set(source, (parsed.get(source) ?? 0) + 1);
    return <real.default {...props} />;
  };
  return { ...real, default: Counting };
});

describe('settled blocks while a reply streams', () => {
  afterEach(cleanup);

  it('parses each settled block once, however long the tail keeps streaming', () => {
    const paragraphs = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} with **bold** and \`code\`.`);
    const { rerender, container } = render(<StreamingMarkdown text="" />);
    let text = '';
    for (const [i, p] of paragraphs.entries()) {
      for (const word of (i ? '\n\n' + p : p).match(/\s*\S+/g) ?? []) {
        text += word;
        act(() => rerender(<StreamingMarkdown text={text} />));
      }
    }
    const firstParagraph = container.querySelector('p');
    act(() => rerender(<StreamingMarkdown text={text + ' more'} />));
    // Every paragraph but the last settled, and each settled one was parsed exactly once.
    for (const p of paragraphs.slice(0, -1)) expect(parsed.get(`${p}\n\n`)).toBe(1);
    expect(container.querySelector('p')).toBe(firstParagraph);
    expect(container.querySelectorAll('p')).toHaveLength(40);
  });
});

describe('a stored message’s markdown', () => {
  afterEach(cleanup);

  it('is parsed once, however often its row is drawn again', () => {
    const text = 'A **kept** reply with a [link](https://example.com).';
    for (let i = 0; i < 3; i++) {
      const { container, unmount } = render(<Markdown text={text} />);
      expect(container.querySelector('strong')?.textContent).toBe('kept');
      unmount();
    }
    expect(parsed.get(text)).toBe(1);
  });
});
