// The open chat's rows through the message list, the cards routed as the main screen wants them,
// and a working mark while a reply has drawn nothing yet.

import { type ReactNode, useEffect, useMemo } from 'react';
import { JumpToLatest, ProgressTrack } from '../../core/ui';
import { useStickToBottom } from '../frame/useStickToBottom';
import type { ApprovalDecision } from './approval/ApprovalCard';
import type { MessageCardCallbacks } from './MessageCard';
import { MessageList as Rows } from './MessageList';
import { buildRenderCard } from './routing';
import type { Card, RowSlots } from './types';
import type { ChatFile, ChatMessage } from '../types';

const NO_PACK_CARDS: ReadonlySet<string> = new Set();

export interface ChatMessagesProps {
  messages: ChatMessage[];
  files: ChatFile[];
  userName: string | null;
  showModel: boolean;
  privateChat: boolean;
  replyRunning: boolean;
  onRetry: (m: ChatMessage) => void;
  onTryAgain: (m: ChatMessage) => void;
  decideApproval: (approvalId: string, decision: ApprovalDecision) => Promise<unknown>;
  cardCallbacks: MessageCardCallbacks;
  /** Shown while the chat has no messages yet. */
  welcome?: ReactNode;
  /** The open chat: opening another one makes the list follow the end again. */
  conversationId?: string | null;
  /** Pieces of each row that other features draw (reply line, stopped-early box, reply actions). */
  slots?: RowSlots;
  /** The open chat's approval that no card of its messages shows, drawn after them. */
  pendingApproval?: ReactNode;
  /** The summary divider, after the last message the summary covers ("" for above the list). */
  summary?: { afterId: string; node: ReactNode } | null;
  /** Rows for running tasks of the chat that no card shows yet, after the messages. */
  progressRows?: ReactNode;
  /** While the home's lights are changing during a reply: how far they are. */
  lightsProgress?: string | null;
  /** An upload or a file being opened for reading, shown as a card with its progress. */
  upload?: { title: string; line: string } | null;
  /** The row's "Used Korvi's browser · Show" chip. */
  onShowBrowser?: () => void;
  /** Card types the packs draw, and the pack card host the app hands in. */
  packCards?: { types: ReadonlySet<string>; render: (card: Card) => ReactNode };
}

const isBlankStreaming = (m: ChatMessage) => m.id.startsWith('streaming-') && !m.content && !m.cards?.length && !m.research;

export function ChatMessages(props: ChatMessagesProps) {
  const { messages, replyRunning, decideApproval, cardCallbacks, packCards } = props;
  const last = messages[messages.length - 1];
  const lastId = last?.id ?? null;
  const renderCard = useMemo(
    () =>
      buildRenderCard({
        ...cardCallbacks,
        packCardTypes: packCards?.types ?? NO_PACK_CARDS,
        renderPackCard: packCards?.render ?? ((_card: Card) => null),
        decideApproval,
        replyRunning,
        lastMessageId: lastId,
      }),
    [cardCallbacks, decideApproval, replyRunning, lastId, packCards],
  );
  const scroll = useStickToBottom([messages, replyRunning]);
  const { stick } = scroll;
  // Opening a chat and sending (a reply starting) follow the end again.
  useEffect(() => {
    stick();
  }, [props.conversationId, stick]);
  useEffect(() => {
    if (replyRunning) stick();
  }, [replyRunning, stick]);
  return (
    <div className="chat-scroll" data-testid="message-list" ref={scroll.ref} onScroll={scroll.onScroll} aria-live="polite">
      {messages.length === 0 && props.welcome}
      {props.summary?.afterId === '' && props.summary.node}
      <Rows
        messages={messages}
        files={props.files}
        userName={props.userName}
        showModel={props.showModel}
        privateChat={props.privateChat}
        onRetry={props.onRetry}
        onTryAgain={props.onTryAgain}
        renderCard={renderCard}
        onShowBrowser={props.onShowBrowser}
        developerMode={false}
        slots={props.slots}
        insertAfter={props.summary?.afterId ? { id: props.summary.afterId, node: props.summary.node } : null}
        scroller={scroll.ref}
        following={scroll.sticking}
      />
      {props.progressRows}
      {last !== undefined && isBlankStreaming(last) && (
        <div className="working-row" data-testid="working-row" aria-busy="true" aria-label="Korvi is working">
          <span className="working-dot" />
          <span className="working-dot" />
          <span className="working-dot" />
          <span className="working-text"> Korvi is working…</span>
        </div>
      )}
      {last !== undefined && isBlankStreaming(last) && props.lightsProgress && (
        <p className="muted small" data-testid="hue-progress-chat" role="status">
          {props.lightsProgress}
        </p>
      )}
      {props.upload && (
        <div className="upload-card" role="status" data-testid="upload-card">
          <strong>{props.upload.title}</strong>
          <span className="muted">{props.upload.line}</span>
          <ProgressTrack text={props.upload.line} />
        </div>
      )}
      {props.pendingApproval}
      <div className="scroll-end" ref={scroll.sentinel} aria-hidden="true" />
      {scroll.jumpShown && <JumpToLatest onClick={stick} />}
    </div>
  );
}
