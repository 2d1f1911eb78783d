// The menu a right-click on a sidebar chat opens: share it or copy it, without opening it first.

import { useEffect, useRef } from 'react';
import { CLOSE_OVERLAYS_EVENT, useOverlayOpen } from '../../core/overlays';
import type { Conversation } from '../types';

// Room the menu keeps from the window's right and bottom edges, so it never opens off screen.
const ROOM_RIGHT = 200;
const ROOM_BOTTOM = 140;

export interface ContextMenuAt {
  chat: Conversation;
  x: number;
  y: number;
}

export function ChatContextMenu({
  at,
  onShare,
  onCopy,
  onClose,
}: {
  at: ContextMenuAt;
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

  const left = Math.max(0, Math.min(at.x, window.innerWidth - ROOM_RIGHT));
  const top = Math.max(0, Math.min(at.y, window.innerHeight - ROOM_BOTTOM));
  return (
    <div ref={ref} className="popover chat-context-menu" role="menu" aria-label="Chat context menu" style={{ position: 'fixed', left, top }}>
      <button type="button" role="menuitem" onClick={() => (onClose(), onShare(at.chat))}>
        Share chat…
      </button>
      <button type="button" role="menuitem" onClick={(e) => (onClose(), onCopy(at.chat, e.altKey ? 'markdown' : 'text'))}>
        Copy chat
      </button>
    </div>
  );
}
