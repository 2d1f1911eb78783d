// What can be done with a finished reply: copy it as text or Markdown, send it to the share sheet
// with its files, or publish it as a link.

import { ChevronDown, Copy, Share2 } from 'lucide-react';
import { type ReactNode, useEffect, useState } from 'react';
import { copyText } from '../../core/bridge';
import { PopoverMenu } from '../../core/ui';
import { track } from '../../core/usage';
import type { ChatMessage } from '../types';
import { shareReply } from './ChatBits';
import { PRIVATE_CHAT_REASON } from './ShareDialog';
import { type CopyResult, copyNote } from './replyShare';
import { plainText } from './sharing';

const NOTE_MS = 1600;

export interface ReplyActionsProps {
  message: ChatMessage;
  privateChat: boolean;
  /** Opens the dialog that makes a link. */
  onShareLink: (message: ChatMessage) => void;
  /** The branch button, when branching is offered. */
  branch?: ReactNode;
}

function MenuButton({ label, icon, children }: { label: string; icon: ReactNode; children: (close: () => void) => ReactNode }) {
  return (
    <PopoverMenu
      label={label}
      trigger={({ open, toggle }) => (
        <button type="button" className="icon-btn" aria-label={label} title={label} aria-haspopup="menu" aria-expanded={open} onClick={toggle}>
          {icon}
        </button>
      )}
    >
      {children}
    </PopoverMenu>
  );
}

export function ReplyActions({ message, privateChat, onShareLink, branch }: ReplyActionsProps) {
  const [note, setNote] = useState('');
  useEffect(() => {
    if (!note) return;
    const t = setTimeout(() => setNote(''), NOTE_MS);
    return () => clearTimeout(t);
  }, [note]);
  const markdown = typeof message.content === 'string' ? message.content : '';

  const copy = async (form: 'text' | 'markdown') => {
    const ok = await copyText(form === 'markdown' ? markdown : plainText(markdown));
    const result: CopyResult = ok ? form : 'failed';
    if (ok && !privateChat) track('reply.copied', { what: form });
    setNote(copyNote(result));
  };
  const share = (button: HTMLElement) => {
    const box = button.getBoundingClientRect();
    void shareReply(message, { x: Math.round(box.left), y: Math.round(box.bottom) }).then(setNote);
  };

  return (
    <span className="reply-actions" data-testid="reply-actions">
      <button
        type="button"
        className="icon-btn"
        aria-label="Copy reply"
        title="Copy the entire reply (hold Alt for Markdown)"
        onClick={(e) => void copy(e.altKey ? 'markdown' : 'text')}
      >
        <Copy size={13} aria-hidden="true" />
      </button>
      <MenuButton label="More ways to copy" icon={<ChevronDown size={13} aria-hidden="true" />}>
        {(close) => (
          <div role="menu">
            {(['text', 'markdown'] as const).map((form) => (
              <button
                className="kc-plain"
                key={form}
                type="button"
                role="menuitem"
                onClick={() => {
                  close();
                  void copy(form);
                }}
              >
                {form === 'text' ? 'Copy reply as text' : 'Copy reply as Markdown'}
              </button>
            ))}
          </div>
        )}
      </MenuButton>
      <MenuButton label="Share this reply" icon={<Share2 size={13} aria-hidden="true" />}>
        {(close) => (
          <div role="menu">
            <button
              className="kc-plain"
              type="button"
              role="menuitem"
              onClick={(e) => {
                const at = e.currentTarget.closest('.reply-actions') as HTMLElement | null;
                close();
                share(at ?? e.currentTarget);
              }}
            >
              Share…
            </button>
            {privateChat ? (
              <p className="muted menu-note">{PRIVATE_CHAT_REASON}</p>
            ) : (
              <button
                className="kc-plain"
                type="button"
                role="menuitem"
                onClick={() => {
                  close();
                  onShareLink(message);
                }}
              >
                Copy link…
              </button>
            )}
          </div>
        )}
      </MenuButton>
      {branch}
      {note && (
        <span className="muted" role="status">
          {note}
        </span>
      )}
    </span>
  );
}
