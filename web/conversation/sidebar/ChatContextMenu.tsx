// The menu a right-click on a sidebar chat opens: rename it, share it or copy it, without opening
// it first. It works from the keyboard like every menu, and Escape hands the focus back to the row.

import { type KeyboardEvent, useEffect, useRef } from 'react';
import { CLOSE_OVERLAYS_EVENT, useOverlayOpen } from '../../core/overlays';
import { moveMenuFocus } from '../../core/ui';
import type { Conversation } from '../types';

// Room the menu keeps from the window's right and bottom edges, so it never opens off screen.
const ROOM_RIGHT = 200;
const ROOM_BOTTOM = 140;

export interface ContextMenuAt {
  chat: Conversation;
  x: number;
  y: number;
  /** The element to give the focus back to when the menu closes with Escape. */
  opener?: HTMLElement | null;
}

/** Where the menu opens: at the pointer, but never closer to the right or bottom edge than it needs. */
export function contextMenuPlace(x: number, y: number, view: { width: number; height: number }): { left: number; top: number } {
  return { left: Math.max(0, Math.min(x, view.width - ROOM_RIGHT)), top: Math.max(0, Math.min(y, view.height - ROOM_BOTTOM)) };
}

export function ChatContextMenu({
  at,
  onRename,
  onShare,
  onCopy,
  onClose,
}: {
  at: ContextMenuAt;
  onRename?(c: Conversation): void;
  onShare(c: Conversation): void;
  onCopy(c: Conversation, form: 'text' | 'markdown'): void;
  onClose(): void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useOverlayOpen(true);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener(CLOSE_OVERLAYS_EVENT, onClose);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener(CLOSE_OVERLAYS_EVENT, onClose);
    };
  }, [onClose]);
  useEffect(() => ref.current?.focus(), []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const menu = ref.current;
    if (!menu) return;
    if (e.key === 'Escape' || e.key === 'Tab') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      at.opener?.focus();
      return;
    }
    if (moveMenuFocus(menu, e.key)) e.preventDefault();
  };

  const { left, top } = contextMenuPlace(at.x, at.y, { width: window.innerWidth, height: window.innerHeight });
  return (
    <div
      ref={ref}
      className="popover chat-context-menu"
      role="menu"
      aria-label="Chat context menu"
      tabIndex={-1}
      style={{ position: 'fixed', left, top }}
      onKeyDown={onKeyDown}
    >
      {onRename && (
        <button className="kc-plain" type="button" role="menuitem" onClick={() => (onClose(), onRename(at.chat))}>
          Rename
        </button>
      )}
      <button className="kc-plain" type="button" role="menuitem" onClick={() => (onClose(), onShare(at.chat))}>
        Share chat…
      </button>
      <button className="kc-plain" type="button" role="menuitem" onClick={(e) => (onClose(), onCopy(at.chat, e.altKey ? 'markdown' : 'text'))}>
        Copy chat
      </button>
    </div>
  );
}
