import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Markdown } from '../messages/markdown/Markdown';
import { MessageRow } from '../messages/MessageRow';
import { normaliseSources, sourceGroups } from './sources';
import { SourcesList, showSource } from './SourcesList';
import { loadHighlighter } from './syntax';

const SOURCES = [
  { n: 1, url: 'https://www.nature.com/a', kind: 'scientific', read: true },
  { n: 2, url: 'https://gov.example/b', kind: 'official', read: true },
  { n: 3, url: 'https://shop.example/c', read: false, kind: 'commercial' },
];

function draw(text: string, onCite?: (n: number) => void) {
  return render(<Markdown text={text} sources={SOURCES} onCite={onCite} />).container;
}

afterEach(cleanup);

describe('reply markdown', () => {
  it.each([
    ['a read source number becomes a chip', 'As shown [1].', (c: HTMLElement) => expect(c.querySelector('sup.cite-chip')?.textContent).toBe('1')],
    ['an unread source number stays text', 'Maybe [3].', (c: HTMLElement) => expect(c.textContent).toBe('Maybe [3].')],
    ['a number inside inline code stays code', 'Use `a[1]` here.', (c: HTMLElement) => expect(c.querySelector('.cite-chip')).toBeNull()],
    ['a number inside fenced code stays code', '```\nx[2]\n```', (c: HTMLElement) => expect(c.querySelector('.cite-chip')).toBeNull()],
    [
      'a number followed by an address stays an ordinary link',
      '[1](https://example.org/x)',
      (c: HTMLElement) => expect(c.querySelector('a')?.getAttribute('href')).toBe('https://example.org/x'),
    ],
    [
      'a link whose text lacks its host names it',
      '[the study](https://www.example.org/paper)',
      (c: HTMLElement) => {
        const a = c.querySelector('a');
        expect(a?.textContent).toBe('the study (example.org)');
        expect(a?.getAttribute('title')).toBe('https://www.example.org/paper');
      },
    ],
    ['an autolink is not named twice', 'See https://example.org/x now', (c: HTMLElement) => expect(c.querySelector('a')?.textContent).toBe('https://example.org/x')],
    ['a mail link may open', '[write](mailto:a@example.org)', (c: HTMLElement) => expect(c.querySelector('a')?.getAttribute('href')).toBe('mailto:a@example.org')],
    [
      'a script link is only text',
      '[click me](javascript:alert(1))',
      (c: HTMLElement) => {
        expect(c.querySelector('a')).toBeNull();
        expect(c.textContent).toBe('click me');
      },
    ],
    ['a file link is only text', '[passwords](file:///etc/passwd)', (c: HTMLElement) => expect(c.querySelector('a')).toBeNull()],
    ['a same-origin picture is drawn', '![logo](/assets/logo.png)', (c: HTMLElement) => expect(c.querySelector('img')?.getAttribute('src')).toBe('/assets/logo.png')],
    ['a data picture is drawn', '![dot](data:image/png;base64,AAAA)', (c: HTMLElement) => expect(c.querySelector('img')).not.toBeNull()],
    [
      'a remote picture names its host and alt text',
      '![map](https://tiles.example.net/m.png)',
      (c: HTMLElement) => {
        expect(c.querySelector('img')).toBeNull();
        expect(c.textContent).toBe('[Picture from tiles.example.net not loaded: map]');
      },
    ],
    ['a protocol-relative picture is remote', '![](//evil.example/x.png)', (c: HTMLElement) => expect(c.textContent).toBe('[Picture from evil.example not loaded]')],
    [
      'a bold-only line of a checked answer is a heading',
      '**Bottom line**\n\nYes.\n\n**Details**',
      (c: HTMLElement) => expect([...c.querySelectorAll('h3.research-heading')].map((h) => [h.textContent, h.classList.contains('lead')])).toEqual([
        ['Bottom line', true],
        ['Details', false],
      ]),
    ],
  ])('%s', (_name, text, check) => check(draw(text)));

  it('a chip calls the cite callback with its number', () => {
    const onCite = vi.fn();
    draw('Found [2].', onCite);
    fireEvent.click(screen.getByRole('button', { name: 'Source 2' }));
    expect(onCite).toHaveBeenCalledWith(2);
  });

  it('a code block copies its code without the final line break and says so', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const copied = vi.fn();
    window.addEventListener('korvi:copied', copied);
    draw('```js\nlet a = 1;\n```');
    fireEvent.click(screen.getByRole('button', { name: 'Copy this code' }));
    expect(await screen.findByText('Copied')).toBeTruthy();
    expect(writeText).toHaveBeenCalledWith('let a = 1;');
    expect((copied.mock.calls[0][0] as CustomEvent).detail).toBe('code');
    window.removeEventListener('korvi:copied', copied);
  });

  it.each([
    ['a named language', '```python\ndef f():\n    return "<b>" # done\n```', ['hljs-keyword', 'hljs-string', 'hljs-comment']],
    ['a language given by its short name', '```ts\nconst n: number = 42;\n```', ['hljs-keyword', 'hljs-number']],
  ])('a code block in %s is coloured by token, its text kept as written', async (_, text, kinds) => {
    const c = draw(text);
    await vi.waitFor(() => expect(c.querySelector('pre code.hljs')).not.toBeNull());
    for (const kind of kinds) expect(c.querySelector(`pre .${kind}`), kind).not.toBeNull();
    expect(c.querySelector('pre b')).toBeNull();
    expect(c.querySelector('pre')?.textContent).toBe(text.split('\n').slice(1, -1).join('\n') + '\n');
  });

  it('a code block in a language it has no grammar for stays plain', async () => {
    const c = draw('```cobol\nDISPLAY "HI".\n```');
    await act(async () => {
      await loadHighlighter();
    });
    expect(c.querySelector('pre code.hljs')).toBeNull();
    expect(c.querySelector('pre')?.textContent).toBe('DISPLAY "HI".\n');
  });
});

describe('sources', () => {
  it('groups read sources by kind and number and keeps the unread apart', () => {
    const list = normaliseSources([
      { url: 'https://b.example/1', n: 4 },
      { url: 'https://www.a.example/x', n: 2, kind: 'official', read: true },
      { url: '' },
      { url: 'https://c.example', n: 1, read: true },
      { url: 'https://d.example', kind: 'scientific', read: true },
      { url: 'https://e.example' },
    ]);
    const g = sourceGroups(list);
    expect(g.header).toBe('Sources · 4');
    expect(g.groups.map((x) => [x.label, x.sources.map((s) => s.url)])).toEqual([
      ['Scientific', ['https://d.example']],
      ['Official', ['https://www.a.example/x']],
      ['Sources', ['https://c.example', 'https://e.example']],
    ]);
    expect(g.unread.map((s) => s.url)).toEqual(['https://b.example/1']);
    expect(list[1]).toMatchObject({ title: 'a.example', site: 'a.example' });
  });
});

describe('the sources under a reply', () => {
  it('lists read sources under their kind and the unread apart, and a chip opens the list', async () => {
    const { container } = render(
      <div data-message-id="m1">
        <SourcesList sources={SOURCES} />
      </div>,
    );
    const toggle = screen.getByRole('button', { name: 'Sources · 2' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    act(() => showSource('m1', 2));
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect([...container.querySelectorAll('h4')].map((h) => h.textContent)).toEqual(['Scientific', 'Official', 'Also found, not read']);
    expect(container.querySelector('[data-cite="2"]')?.textContent).toContain('gov.example');
  });

  it('shows nothing when no source was read', () => {
    const { container } = render(<SourcesList sources={[{ url: 'https://a.example', read: false }]} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('a research reply in its row', () => {
  it('draws its citations as chips that open its sources list', () => {
    const message = { id: 'r1', role: 'assistant' as const, content: 'Shade suits mint [1].', sources: SOURCES };
    render(<MessageRow message={message} files={[]} renderCard={() => null} slots={{ sources: (m) => <SourcesList sources={m.sources} /> }} />);
    const toggle = screen.getByRole('button', { name: 'Sources · 2' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: 'Source 1' }));
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
  });
});
