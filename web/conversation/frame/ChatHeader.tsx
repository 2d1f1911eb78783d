// The chat column's header: the chat's name and kind, the chat actions placed by other parts, and the
// assistant menu that moves the chat or starts and leaves a private chat.

import type { ReactNode } from 'react';
import { Lock } from 'lucide-react';
import './frame.css';
import { PopoverMenu } from '../../core/ui';
import korviLogo from '../../core/ui/korvi-logo.svg';
import { chatTitle } from '../sidebar/groups';
import { flushUsage, track } from '../../core/usage';
import type { Conversation } from '../types';
import type { MainDataApi } from '../screen/useMainData';
import { parseTime } from '../notices/notify';

export function headerTitle(c: Conversation | null): string {
  if (c?.is_private) return 'Private chat';
  return chatTitle(c?.title);
}

export interface ChatHeaderProps {
  conversation: Conversation | null;
  /** Other parts' actions (copy, share), placed after the name. */
  actions?: ReactNode;
  /** An agent run of this chat is queued or executing. */
  agentRunning: boolean;
  replying: boolean;
  onStopAgent(): void;
  moveTargets: { id: string; label: string }[];
  onMove(projectId: string): void;
  onNewPrivate(): void;
  onLeavePrivate(): void;
  /** The far end of the header (the account button). */
  end?: ReactNode;
}

export function ChatHeader(p: ChatHeaderProps) {
  const c = p.conversation;
  const isPrivate = c?.is_private === true;
  return (
    <>
      <header className="chat-header">
        {isPrivate && <Lock size={15} aria-label="Private chat" />}
        <h1 className="chat-title" data-testid="chat-title">
          {c ? headerTitle(c) : ''}
        </h1>
        {c?.agent_mode === 'agent' && <span className="pill">Agent</span>}
        {p.actions}
        {p.agentRunning && (
          <button type="button" className="kc-dark" title="Stop the active agent run" disabled={p.replying} onClick={p.onStopAgent}>
            Stop agent
          </button>
        )}
        <PopoverMenu
          label="Korvi"
          align="right"
          trigger={({ toggle, open }) => (
            <button type="button" className="kc-plain assistant-menu-btn" aria-haspopup="menu" aria-expanded={open} onClick={toggle}>
              <img src={korviLogo} alt="" width={16} height={16} /> Korvi{' '}
            </button>
          )}
        >
          {(close) => (
            <>
              {!isPrivate && p.moveTargets.length > 0 && (
                <div role="group" aria-label="Move this chat to">
                  <span className="menu-heading">Move this chat to</span>
                  {p.moveTargets.map((t) => (
                    <button className="kc-plain" key={t.id} type="button" role="menuitem" onClick={() => (close(), p.onMove(t.id))}>
                      {t.label}
                    </button>
                  ))}
                </div>
              )}
              {isPrivate ? (
                <button className="kc-plain" type="button" role="menuitem" onClick={() => (close(), p.onLeavePrivate())}>
                  <span>Leave private chat</span>
                  <small>Erases this chat now.</small>
                </button>
              ) : (
                <button className="kc-plain" type="button" role="menuitem" onClick={() => (close(), p.onNewPrivate())}>
                  <span>New private chat</span>
                  <small>Not saved: no history, memory or tasks. Erased when you close it.</small>
                </button>
              )}
            </>
          )}
        </PopoverMenu>
        {p.end}
      </header>
      {isPrivate && (
        <p className="private-note" data-testid="private-note">
          This chat isn't saved: no history, no memory, no tasks, and it's erased when you close it. The AI service still processes your
          messages to answer them.
        </p>
      )}
    </>
  );
}

/** Starting and leaving a private chat from the assistant menu. */
export function privateChatOps(main: Pick<MainDataApi, 'dataRef' | 'newChat' | 'openConversation' | 'selectProject'>) {
  return {
    newPrivate() {
      track('menu.mode', { mode: 'private' });
      flushUsage();
      void main.newChat({ private: true });
    },
    /** Opens the newest chat of the list; with none, the screen starts over. */
    leavePrivate() {
      const newest = [...main.dataRef.current.conversations].sort((a, b) => (parseTime(b.created_at) || 0) - (parseTime(a.created_at) || 0))[0];
      const project = main.dataRef.current.activeProjectId;
      // Opening another chat or starting the project over deletes the private one.
      if (newest) void main.openConversation(newest);
      else if (project) main.selectProject(project);
    },
  };
}
