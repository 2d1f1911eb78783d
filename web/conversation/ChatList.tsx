// The open project's chats, so that any of them can be opened again. The full sidebar (search,
// projects, menus) draws from the same list.

import type { Conversation } from './types';

export function ChatList({ chats, openId, onOpen }: { chats: Conversation[]; openId: string | null; onOpen: (c: Conversation) => void }) {
  return (
    <nav className="chat-list" aria-label="Chats" data-testid="chat-list">
      {chats.map((c) => (
        <button
          key={c.id}
          type="button"
          className={c.id === openId ? 'chat-list-item active' : 'chat-list-item'}
          aria-current={c.id === openId ? 'true' : undefined}
          onClick={() => onOpen(c)}
        >
          {c.title || 'New conversation'}
        </button>
      ))}
    </nav>
  );
}
