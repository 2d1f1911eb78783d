// The open chat's rows, and a working mark while a reply has drawn nothing yet.

import { useEffect, useMemo, useRef } from 'react';
import type { ChatMessage, ChatFile } from './types';
import { ChatRow, buildRenderCard, type CardDeps } from './rowParts';

export interface MessageListProps extends CardDeps {
  messages: ChatMessage[];
  files: ChatFile[];
  userName: string | null;
  showModel: boolean;
  privateChat: boolean;
  onRetry: (m: ChatMessage) => void;
  onTryAgain: (m: ChatMessage) => void;
}

const isBlankStreaming = (m: ChatMessage) =>
  m.id.startsWith('streaming-') && !m.content && !m.cards?.length && !m.research;

export function MessageList(props: MessageListProps) {
  const { messages, files, userName, showModel, privateChat, onRetry, onTryAgain, conversationId, replyRunning, reloadMessages, openConversationById } = props;
  const renderCard = useMemo(
    () => buildRenderCard({ conversationId, replyRunning, reloadMessages, openConversationById }),
    [conversationId, replyRunning, reloadMessages, openConversationById],
  );
  const end = useRef<HTMLDivElement>(null);
  const last = messages[messages.length - 1];
  useEffect(() => {
    end.current?.scrollIntoView?.({ block: 'end' });
  }, [messages.length, last?.content]);
  const working = last !== undefined && isBlankStreaming(last);
  return (
    <div className="message-list" data-testid="message-list" aria-live="polite">
      {messages.map((m) => (
        <ChatRow
          key={m.id}
          message={m}
          files={files}
          userName={userName}
          showModel={showModel}
          privateChat={privateChat}
          onRetry={onRetry}
          onTryAgain={onTryAgain}
          renderCard={renderCard}
          developerMode={false}
        />
      ))}
      {working && (
        <div className="working-row" data-testid="working-row" aria-busy="true" aria-label="Korvi is working">
          <span className="working-dot" />
          <span className="working-dot" />
          <span className="working-dot" />
        </div>
      )}
      <div ref={end} />
    </div>
  );
}
