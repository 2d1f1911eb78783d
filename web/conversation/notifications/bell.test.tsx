import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NotificationRecord } from '../notices/notify';
import { type BellFeed, EMPTY_FEED, NotificationsBell } from './NotificationsBell';
import { outsideLink, wantsThumb } from './panel';

afterEach(cleanup);

const note = (i: number, over: Partial<NotificationRecord> = {}): NotificationRecord => ({ id: `n${i}`, title: `Note ${i}`, body: '', read: false, ...over });

function bell(over: Partial<BellFeed>) {
  const feed: BellFeed = { ...EMPTY_FEED, markShown: vi.fn(), readAll: vi.fn(), clear: vi.fn(), open: vi.fn(), openApproval: vi.fn(), ...over };
  render(<NotificationsBell count={3} collapsed={false} feed={feed} />);
  const open = () => fireEvent.click(screen.getByTestId('bell'));
  return { feed, open, panel: () => screen.getByTestId('bell-panel') };
}

describe('the notifications panel', () => {
  it('marks read only the unread entries it shows, and keeps them marked unread while it is open', () => {
    const list = [note(0, { read: true }), ...Array.from({ length: 31 }, (_, i) => note(i + 1))];
    const { feed, open } = bell({ notifications: list });
    open();
    const shown = list.slice(1, 30).map((n) => n.id);
    expect(feed.markShown).toHaveBeenCalledTimes(1);
    expect(feed.markShown).toHaveBeenCalledWith(shown);
    expect(screen.getAllByTestId('bell-note')).toHaveLength(30);
    expect(screen.getAllByTestId('bell-note')[1].className).toContain('unread');
    expect(screen.getAllByTestId('bell-note')[0].className).not.toContain('unread');
  });

  it('marks nothing when everything shown was read already', () => {
    const { feed, open } = bell({ notifications: [note(1, { read: true })] });
    open();
    expect(feed.markShown).not.toHaveBeenCalled();
  });

  it('opens an entry and closes; Dismiss clears just that entry; the head marks all read and clears all', () => {
    const n = note(1, { title: 'Finished: report', conversation_id: 'c1', body: 'Two files', data: { quiet: true } });
    const { feed, open, panel } = bell({ notifications: [n, note(2)] });
    open();
    expect(panel().textContent).toContain('Two files · quiet hours');
    fireEvent.click(within(panel()).getByRole('button', { name: 'Dismiss Finished: report' }));
    expect(feed.clear).toHaveBeenLastCalledWith(['n1']);
    fireEvent.click(within(panel()).getByRole('button', { name: 'Mark all as read' }));
    expect(feed.readAll).toHaveBeenCalled();
    fireEvent.click(within(panel()).getByRole('button', { name: 'Clear all' }));
    expect(feed.clear).toHaveBeenLastCalledWith();
    fireEvent.click(within(panel()).getByRole('menuitem', { name: /Finished: report/ }));
    expect(feed.open).toHaveBeenCalledWith(n);
    expect(screen.queryByTestId('bell-panel')).toBeNull();
  });

  it('lists approvals, memories and skill suggestions, or says all is caught up', () => {
    const openApproval = vi.fn();
    const { open, panel } = bell({ approvals: [{ id: 'a1', data_summary: 'Send the email' }, { id: 'a2' }], memoryCount: 1, skillCount: 3, openApproval });
    open();
    expect(within(panel()).getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      'Send the email',
      'An approval is waiting',
      '1 memory to review',
      '3 skill suggestions',
    ]);
    fireEvent.click(within(panel()).getByRole('menuitem', { name: 'Send the email' }));
    expect(openApproval).toHaveBeenCalledWith({ id: 'a1', data_summary: 'Send the email' });
    cleanup();
    bell({}).open();
    expect(screen.getByTestId('bell-panel').textContent).toContain("Nothing here. You're all caught up.");
    expect(screen.getByRole('button', { name: 'Mark all as read' }).hasAttribute('disabled')).toBe(true);
  });
});

describe('links in notifications', () => {
  it.each([
    ['a web page', { data: { url: 'https://example.com/news' } }, 'https://example.com/news'],
    ['a mail address', { data: { url: 'mailto:help@example.com' } }, 'mailto:help@example.com'],
    ['script', { data: { url: 'javascript:alert(1)' } }, null],
    ['a local file', { data: { url: 'file:///etc/passwd' } }, null],
    ['an app link', { data: { url: 'korvi://import?token=abcdefgh' } }, null],
    ['a link on an entry that opens a chat', { conversation_id: 'c1', data: { url: 'https://example.com' } }, null],
    ['a link on a pack entry', { data: { pack: 'trader', url: 'https://example.com' } }, null],
  ])('%s', (_name, over, link) => {
    expect(outsideLink(note(1, over as Partial<NotificationRecord>))).toBe(link);
  });
});

describe('pictures beside pack entries', () => {
  it.each([
    [{ pack: 'trader', setup_id: 's1' }, true],
    [{ pack: 'trader', user_alert_id: 'u1', symbol: 'BTC' }, true],
    [{ pack: 'trader' }, false],
    [{ setup_id: 's1' }, false],
  ])('an entry with %o shows one: %s', (data, want) => {
    expect(wantsThumb(note(1, { data }))).toBe(want);
  });
});
