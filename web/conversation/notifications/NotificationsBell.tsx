// The bell at the sidebar's foot and the notifications panel behind it: approvals waiting, memory
// and skill suggestions, and the recent notifications, each opening what it is about.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Bell, ChartCandlestick, X } from 'lucide-react';
import { PopoverMenu } from '../../core/ui';
import type { NotificationRecord } from '../notices/notify';
import { bellBadge } from '../sidebar/groups';
import { type WaitingApproval, approvalLine, bodyLine, memoryLine, packOf, recentShown, skillLine, unreadShownIds, wantsThumb } from './panel';
import './notifications.css';

export interface BellFeed {
  notifications: NotificationRecord[];
  approvals: WaitingApproval[];
  memoryCount: number;
  skillCount: number;
  /** Marks read the entries the panel showed as unread when it opened. */
  markShown(ids: string[]): void;
  readAll(): void;
  clear(ids?: string[]): void;
  open(n: NotificationRecord): void;
  openApproval(a: WaitingApproval): void;
  openMemory(): void;
  openSkills(): void;
  /** A pack's small picture for an entry about one of its setups, when the pack offers one. */
  thumb?(n: NotificationRecord): ReactNode;
}

export const EMPTY_FEED: BellFeed = {
  notifications: [],
  approvals: [],
  memoryCount: 0,
  skillCount: 0,
  markShown: () => {},
  readAll: () => {},
  clear: () => {},
  open: () => {},
  openApproval: () => {},
  openMemory: () => {},
  openSkills: () => {},
};

function Panel({ feed, close }: { feed: BellFeed; close: () => void }) {
  // What was unread when the panel opened keeps its mark while the panel is up.
  const [unreadAtOpen] = useState(() => new Set(unreadShownIds(feed.notifications)));
  const { markShown } = feed;
  // Once per opening, even where effects run twice.
  const marked = useRef(false);
  useEffect(() => {
    if (marked.current || !unreadAtOpen.size) return;
    marked.current = true;
    markShown([...unreadAtOpen]);
  }, [unreadAtOpen, markShown]);

  const recent = recentShown(feed.notifications);
  const anyUnread = feed.notifications.some((n) => !n.read);
  const nothing = !recent.length && !feed.approvals.length && !feed.memoryCount && !feed.skillCount;
  const pick = (fn: () => void) => () => {
    close();
    fn();
  };
  return (
    <div className="bell-panel" data-testid="bell-panel">
      <header className="bell-head">
        <h2>Notifications</h2>
        <button type="button" className="link-btn" disabled={!anyUnread} onClick={feed.readAll}>
          Mark all as read
        </button>
        <button type="button" className="link-btn" disabled={!feed.notifications.length} onClick={() => feed.clear()}>
          Clear all
        </button>
      </header>
      {feed.approvals.length > 0 && (
        <section aria-label="Needs your OK">
          <h3 className="menu-heading">Needs your OK</h3>
          {feed.approvals.map((a) => (
            <button key={a.id} type="button" role="menuitem" className="kc-menu-item bell-entry approval" onClick={pick(() => feed.openApproval(a))}>
              {approvalLine(a)}
            </button>
          ))}
        </section>
      )}
      {feed.memoryCount > 0 && (
        <button type="button" role="menuitem" className="kc-menu-item bell-entry" onClick={pick(feed.openMemory)}>
          {memoryLine(feed.memoryCount)}
        </button>
      )}
      {feed.skillCount > 0 && (
        <button type="button" role="menuitem" className="kc-menu-item bell-entry" onClick={pick(feed.openSkills)}>
          {skillLine(feed.skillCount)}
        </button>
      )}
      {recent.length > 0 && (
        <section aria-label="Recent">
          <h3 className="menu-heading">Recent</h3>
          {recent.map((n) => {
            const unread = unreadAtOpen.has(n.id) || !n.read;
            const title = n.title ?? '';
            return (
              <div key={n.id} className={`bell-note${unread ? ' unread' : ''}`} data-testid="bell-note">
                <button type="button" role="menuitem" className="kc-menu-item bell-entry" onClick={pick(() => feed.open(n))}>
                  {packOf(n) ? <ChartCandlestick size={14} aria-hidden="true" /> : <Bell size={14} aria-hidden="true" />}
                  <span className="bell-text">
                    <strong>{title}</strong>
                    <span className="sr-only">{unread ? ', unread' : ', read'}</span>
                    {bodyLine(n) && <small>{bodyLine(n)}</small>}
                  </span>
                  {wantsThumb(n) && feed.thumb?.(n)}
                </button>
                <button type="button" className="icon-btn" aria-label={`Dismiss ${title}`} title="Dismiss" onClick={() => feed.clear([n.id])}>
                  <X size={12} aria-hidden="true" />
                </button>
              </div>
            );
          })}
        </section>
      )}
      {nothing && <p className="sidebar-empty">Nothing here. You're all caught up.</p>}
    </div>
  );
}

export function NotificationsBell({ count, collapsed, feed, onOpen }: { count: number; collapsed: boolean; feed: BellFeed; onOpen?: () => void }) {
  return (
    <PopoverMenu
      label="Notifications"
      placement="above"
      align={collapsed ? 'left' : 'right'}
      trigger={({ open, toggle }) => (
        <button
          type="button"
          className="icon-btn bell"
          data-testid="bell"
          aria-label={`${count} items waiting for you`}
          aria-haspopup="menu"
          aria-expanded={open}
          title={collapsed ? `${count} waiting for you` : undefined}
          onClick={() => {
            if (!open) onOpen?.();
            toggle();
          }}
        >
          <Bell size={15} aria-hidden="true" />
          {count > 0 && <span className="badge">{bellBadge(count)}</span>}
        </button>
      )}
    >
      {(close) => <Panel feed={feed} close={close} />}
    </PopoverMenu>
  );
}
