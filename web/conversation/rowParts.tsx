// The message row and card routing the list draws with. This is the one place the main screen
// meets the row components, so a change of their props stays here.

import type { ReactNode } from 'react';
import { Markdown, StreamingMarkdown } from './messages/markdown/Markdown';
import type { Card, ChatFile, Message, MessageRowProps } from './messages/types';

export interface CardDeps {
  conversationId: string | null;
  replyRunning: boolean;
  reloadMessages: () => void;
  openConversationById: (id: string) => void;
}

/** Draws one card: approval cards to the approval card, everything else through the card switch. */
export function buildRenderCard(deps: CardDeps): (card: Card, index: number, message: Message) => ReactNode {
  void deps;
  return (card) => {
    if (card.type === 'failover_note') {
      return (
        <p className="message-card muted-note" data-testid="failover-note">
          {String(card.text ?? '')}
        </p>
      );
    }
    return null;
  };
}

export function ChatRow(props: MessageRowProps) {
  const { message, renderCard } = props;
  const streaming = message.id.startsWith('streaming-');
  if (streaming && !message.content && !message.cards?.length && !message.research) return null;
  const text = message.content ?? '';
  return (
    <div
      className={`message-row ${message.role}${message.failed ? ' failed' : ''}`}
      data-message-id={message.id}
      role={message.failed ? 'alert' : undefined}
    >
      <div className="message-card chat-text">
        {message.role === 'assistant' ? (
          streaming ? <StreamingMarkdown text={text} /> : <Markdown text={text} />
        ) : (
          <p>{text}</p>
        )}
        {message.failed && message.retry_text && props.onRetry && (
          <button type="button" className="retry-button" onClick={() => props.onRetry?.(message)}>
            Try again
          </button>
        )}
      </div>
      {(message.cards ?? []).map((card, i) => (
        <div key={i}>{renderCard(card, i, message)}</div>
      ))}
    </div>
  );
}

export type { ChatFile };
