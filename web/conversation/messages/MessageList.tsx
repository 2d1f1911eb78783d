// The messages of the open chat, each through `MessageRow`, with the Chat/Agent mode dividers.

import { Fragment, useMemo, type ReactNode } from 'react';
import { modeDividers } from '../composer/modes';
import { MessageRow } from './MessageRow';
import type { Message, MessageRowProps } from './types';

export interface MessageListProps extends Omit<MessageRowProps, 'message' | 'divider' | 'after'> {
  messages: readonly Message[];
  /** Elements placed after a message's cards, by message id (its second-opinion cards). */
  afterById?: Readonly<Record<string, ReactNode>>;
  /** An element placed between rows, after the row of the given message (the summary divider). */
  insertAfter?: { id: string; node: ReactNode } | null;
}

export function MessageList({ messages, afterById, insertAfter, ...row }: MessageListProps) {
  const dividers = useMemo(() => modeDividers(messages), [messages]);
  return (
    <div className="message-list" role="log" aria-live="polite">
      {messages.map((m, i) => (
        <Fragment key={m.id}>
          <MessageRow {...row} message={m} divider={dividers.get(i) ?? null} after={afterById?.[m.id]} />
          {insertAfter?.id === m.id && insertAfter.node}
        </Fragment>
      ))}
    </div>
  );
}
