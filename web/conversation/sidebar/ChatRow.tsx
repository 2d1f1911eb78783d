// One chat in the sidebar: opens on a click, renames in place, and carries its own actions. Only
// Archive, Delete and the actions menu (which also renames and moves) show on the row itself: they sit
// over the row's end, so a click anywhere on the title still opens the chat.

import { useEffect, useState, type KeyboardEvent } from 'react';
import { Archive, GitBranch, MoreHorizontal, Trash2 } from 'lucide-react';
import { PopoverMenu } from '../../core/ui';
import type { Conversation } from '../types';
import { ImportedTag } from '../sharing/ChatBits';
import { chatTitle } from './groups';

export const ARCHIVE_TITLE = 'Archive. Archived chats stay saved. Delete is what forgets.';
export type ChatMark = 'busy' | 'failed' | 'unread' | null;
const MARK_TEXT = {
  busy: 'Korvi is working here',
  failed: "Something didn't finish — open to see",
  unread: 'New since you last looked',
} as const;

export interface ChatRowActions {
  open(c: Conversation): void;
  rename(id: string, title: string): void;
  move(id: string, projectId: string): void;
  archive(ids: string[]): void;
  remove(chats: Conversation[]): void;
  contextMenu?(c: Conversation, x: number, y: number, opener: HTMLElement | null): void;
}

interface Props {
  chat: Conversation;
  active: boolean;
  mark: ChatMark;
  targets: { id: string; label: string }[];
  selecting: boolean;
  selected: boolean;
  onSelect(id: string): void;
  actions: ChatRowActions;
  /** Set when another menu (the right-click one) asks this row to start renaming. */
  renameAsked?: boolean;
  onRenameStarted?(): void;
}

export function ChatRow({ chat, active, mark, targets, selecting, selected, onSelect, actions, renameAsked, onRenameStarted }: Props) {
  const [editing, setEditing] = useState<string | null>(null);
  const [moveOpen, setMoveOpen] = useState(false);
  const title = chatTitle(chat.title);
  useEffect(() => {
    if (!renameAsked) return;
    setEditing(chat.title ?? '');
    onRenameStarted?.();
  }, [renameAsked, chat.title, onRenameStarted]);

  if (editing !== null) {
    const save = () => {
      const t = editing.trim();
      setEditing(null);
      if (t && t !== chat.title) actions.rename(chat.id, t);
    };
    const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
      if (e.key === 'Enter') save();
      if (e.key === 'Escape') {
        e.stopPropagation();
        setEditing(null);
      }
    };
    return (
      <div className="chat-row editing">
        <input
          className="field chat-rename"
          aria-label="Chat title"
          maxLength={200}
          autoFocus
          value={editing}
          onChange={(e) => setEditing(e.target.value)}
          onKeyDown={onKey}
          onBlur={save}
        />
      </div>
    );
  }

  const rowActions = (close: () => void) => (
    <>
      <button className="kc-plain" type="button" role="menuitem" onClick={() => (close(), setEditing(chat.title ?? ''))}>
        Rename
      </button>
      {targets.length > 0 && (
        <>
          <button className="kc-plain" type="button" role="menuitem" aria-expanded={moveOpen} onClick={() => setMoveOpen(!moveOpen)}>
            Move to a project
          </button>
          {moveOpen && (
            <div role="group" aria-label="Move to">
              {targets.map((t) => (
                <button key={t.id} type="button" role="menuitem" className="kc-plain menu-sub" onClick={() => (close(), setMoveOpen(false), actions.move(chat.id, t.id))}>
                  {t.label}
                </button>
              ))}
            </div>
          )}
        </>
      )}
      <button className="kc-plain" type="button" role="menuitem" title={ARCHIVE_TITLE} onClick={() => (close(), actions.archive([chat.id]))}>
        Archive
      </button>
      <button type="button" role="menuitem" className="kc-btn kc-dark kc-danger" onClick={() => (close(), actions.remove([chat]))}>
        Delete
      </button>
    </>
  );

  const cls = `chat-row${active ? ' active' : ''}${selected ? ' selected' : ''}`;
  return (
    <div
      className={cls}
      data-testid="chat-row"
      onContextMenu={(e) => {
        if (selecting || !actions.contextMenu) return;
        e.preventDefault();
        actions.contextMenu(chat, e.clientX, e.clientY, e.currentTarget.querySelector<HTMLElement>('.chat-row-main'));
      }}
    >
      {selecting && (
        <input className="kc-check" type="checkbox" aria-label={`Select ${title}`} checked={selected} onChange={() => onSelect(chat.id)} />
      )}
      <button
        type="button"
        className="kc-plain chat-row-main"
        aria-current={active ? 'true' : undefined}
        onClick={() => (selecting ? onSelect(chat.id) : actions.open(chat))}
      >
        {chat.branched_from ? <GitBranch size={12} aria-label="A branch of another chat"><title>A branch of another chat</title></GitBranch> : null}
        <span className="chat-row-title">{title}</span>
        {chat.agent_mode === 'agent' && (
          <span className="pill" title="Agent chat">
            Agent
          </span>
        )}
        {chat.imported_from || chat.imported ? <ImportedTag origin={chat.imported_from} /> : null}
        {mark && <span className={`chat-mark ${mark}`} title={MARK_TEXT[mark]} aria-label={MARK_TEXT[mark]} />}
      </button>
      {!selecting && (
        <span className="chat-row-actions">
          <button type="button" className="icon-btn" aria-label="Archive" title={ARCHIVE_TITLE} onClick={() => actions.archive([chat.id])}>
            <Archive size={13} aria-hidden="true" />
          </button>
          <button type="button" className="icon-btn" aria-label="Delete" title="Delete" onClick={() => actions.remove([chat])}>
            <Trash2 size={13} aria-hidden="true" />
          </button>
          <PopoverMenu
            label={`Actions for ${title}`}
            align="right"
            placement="auto"
            trigger={({ toggle }) => (
              <button type="button" className="icon-btn" aria-label="More" title="Chat actions" onClick={toggle}>
                <MoreHorizontal size={13} aria-hidden="true" />
              </button>
            )}
          >
            {rowActions}
          </PopoverMenu>
        </span>
      )}
    </div>
  );
}
