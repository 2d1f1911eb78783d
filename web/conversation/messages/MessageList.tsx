// The messages of the open chat, each through `MessageRow`, with the Chat/Agent mode dividers.
// A long chat draws only the rows around the view (see `useMessageWindow`); spacers stand in for
// the rest and carry their text, so find-in-page still reaches rows that are not drawn.

import { Fragment, memo, useMemo, useRef, type ReactNode, type RefObject } from 'react';
import { modeDividers } from '../composer/modes';
import { MessageRow } from './MessageRow';
import type { Message, MessageRowProps } from './types';
import { useMessageWindow } from './useMessageWindow';
import { spacerChunks } from './windowing';

export interface MessageListProps extends Omit<MessageRowProps, 'message' | 'divider' | 'after'> {
  messages: readonly Message[];
  /** Elements placed after a message's cards, by message id (its second-opinion cards). */
  afterById?: Readonly<Record<string, ReactNode>>;
  /** An element placed between rows, after the row of the given message (the summary divider). */
  insertAfter?: { id: string; node: ReactNode } | null;
  /** The element that scrolls the list; with it a long chat draws only what is on screen. */
  scroller?: RefObject<HTMLElement | null>;
  /** The list follows its end (the window then holds the last rows). */
  following?: boolean;
}

const FINDS_HIDDEN = typeof document !== 'undefined' && 'onbeforematch' in document.body;

interface SpacerProps {
  messages: readonly Message[];
  heights: readonly number[];
  gap: number;
  from: number;
  to: number;
  reveal: (start: number, end: number, from: HTMLElement) => void;
}

/** Rows `from`..`to` not drawn: their height, and their text where the browser can find hidden text. */
const Spacer = memo(function Spacer({ messages, heights, gap, from, to, reveal }: SpacerProps) {
  if (to <= from) return null;
  const chunks = spacerChunks(messages, heights, gap, from, to);
  return (
    <div className="message-spacer" aria-hidden="true">
      {chunks.map((c) => (
        <div
          key={c.key}
          style={{ height: c.height, overflow: 'hidden' }}
          ref={(el) => {
            if (!el || !FINDS_HIDDEN) return;
            el.setAttribute('hidden', 'until-found');
            const onMatch = () => reveal(c.start, c.end, el);
            el.addEventListener('beforematch', onMatch);
            return () => el.removeEventListener('beforematch', onMatch);
          }}
        >
          {FINDS_HIDDEN ? c.text : null}
        </div>
      ))}
    </div>
  );
});

export function MessageList({ messages, afterById, insertAfter, scroller, following = true, ...row }: MessageListProps) {
  const dividers = useMemo(() => modeDividers(messages), [messages]);
  const listRef = useRef<HTMLDivElement | null>(null);
  const win = useMessageWindow(messages, following, scroller, listRef);
  const { start, end } = win.range;
  const shown = win.windowed ? messages.slice(start, end) : messages;
  return (
    <div className="message-list" role="log" aria-live="polite" ref={listRef}>
      {win.windowed && <Spacer messages={messages} heights={win.heights} gap={win.gap} from={0} to={start} reveal={win.reveal} />}
      {shown.map((m, k) => {
        const i = win.windowed ? start + k : k;
        const body = (
          <>
            <MessageRow {...row} message={m} divider={dividers.get(i) ?? null} after={afterById?.[m.id]} />
            {insertAfter?.id === m.id && insertAfter.node}
          </>
        );
        return win.windowed ? (
          <div key={m.id} className="message-slot" ref={win.slot(m.id)}>
            {body}
          </div>
        ) : (
          <Fragment key={m.id}>{body}</Fragment>
        );
      })}
      {win.windowed && <Spacer messages={messages} heights={win.heights} gap={win.gap} from={end} to={messages.length} reveal={win.reveal} />}
    </div>
  );
}
