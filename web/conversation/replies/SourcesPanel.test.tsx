import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { SourcesList, showSource } from './SourcesList';
import { ReplySources } from './SourcesPanel';

afterEach(cleanup);

const SOURCES = [
  { n: 1, title: 'City page', url: 'https://city.example/tunnel', kind: 'official', read: true, why: 'Dates' },
  { n: 2, title: 'Study', url: 'https://journal.example/t', kind: 'scientific', read: true },
  { n: 3, title: 'Forum', url: 'https://forum.example/1', read: false },
];

describe('source links', () => {
  it.each([
    ['mailto:someone@example.com', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['https://ok.example/a', true],
    ['http://ok.example/b', true],
  ])('%s is a link: %s', (url, linked) => {
    const sources = [{ n: 1, title: 'The source', url, read: true }];
    const list = render(
      <div data-message-id="m1">
        <SourcesList sources={sources} />
      </div>,
    );
    act(() => showSource('m1', 1));
    expect(screen.queryAllByRole('link', { name: 'The source' }).length).toBe(linked ? 1 : 0);
    list.unmount();
    render(<ReplySources messageId="m2" sources={sources} />);
    fireEvent.click(screen.getByRole('button', { name: 'Sources · 1' }));
    expect(screen.queryAllByRole('link', { name: 'The source' }).length).toBe(linked ? 1 : 0);
  });
});

describe('the sources panel', () => {
  it('groups the read sources, folds the unread, and closes on Escape before anything else hears it', () => {
    let heard = 0;
    const onKey = () => heard++;
    window.addEventListener('keydown', onKey);
    render(<ReplySources messageId="r1" sources={SOURCES} />);
    fireEvent.click(screen.getByRole('button', { name: 'Sources · 2' }));
    const panel = screen.getByRole('dialog', { name: 'Sources' });
    expect(document.activeElement).toBe(panel);
    expect([...panel.querySelectorAll('h3')].map((h) => h.textContent)).toEqual(['Scientific', 'Official']);
    expect(panel.querySelector('summary')?.textContent).toBe('Also found, not read · 1');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Sources' })).toBeNull();
    expect(heard).toBe(0);
    window.removeEventListener('keydown', onKey);
  });

  it('opens at a cited number and closes the panel of another reply', () => {
    render(
      <>
        <ReplySources messageId="a" sources={SOURCES} />
        <ReplySources messageId="b" sources={SOURCES} />
      </>,
    );
    act(() => showSource('a', 2));
    expect(screen.getByRole('dialog', { name: 'Sources' }).querySelector('[aria-current="true"]')?.textContent).toContain('Study');
    act(() => showSource('b', 1));
    const panels = screen.getAllByRole('dialog', { name: 'Sources' });
    expect(panels.length).toBe(1);
    expect(panels[0].querySelector('[aria-current="true"]')?.textContent).toContain('City page');
  });
});
