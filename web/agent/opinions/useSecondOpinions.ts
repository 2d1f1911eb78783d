// The open chat's second opinions: the stored ones, and one live stream per card being asked.
// Leaving the chat aborts every stream.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { streamSecondOpinion } from '../../core/streams';
import { applyEvent, endedEarly, providerName, type Opinion } from './rules';

let counter = 0;

export interface SecondOpinionsState {
  cards: Opinion[];
  ask: (messageId: string, provider: string | null, key?: string) => void;
  collapse: (key: string, collapsed: boolean) => void;
  markContinued: (key: string) => void;
}

export function useSecondOpinions(conversationId: string | null, privateChat: boolean): SecondOpinionsState {
  const [cards, setCards] = useState<Opinion[]>([]);
  const streams = useRef(new Map<string, AbortController>());

  useEffect(() => {
    const open = streams.current;
    setCards([]);
    let live = true;
    if (conversationId && !privateChat)
      api.secondOpinions(conversationId).then(
        (list) => {
          if (!live || !Array.isArray(list)) return;
          setCards((now) => [...(list as Opinion[]).map((o) => ({ ...o, key: String(o.id), answer: o.answer ?? '' })), ...now]);
        },
        () => {},
      );
    return () => {
      live = false;
      for (const c of open.values()) c.abort();
      open.clear();
    };
  }, [conversationId, privateChat]);

  const change = useCallback((key: string, fn: (o: Opinion) => Opinion) => setCards((list) => list.map((o) => (o.key === key ? fn(o) : o))), []);

  const ask = useCallback(
    (messageId: string, provider: string | null, key?: string) => {
      const k = key ?? `o${++counter}`;
      const fresh: Opinion = { key: k, message_id: messageId, provider: provider ?? '', name: providerName(provider), status: 'streaming', answer: '' };
      setCards((list) => (key && list.some((o) => o.key === key) ? list.map((o) => (o.key === key ? fresh : o)) : [...list, fresh]));
      streams.current.get(k)?.abort();
      const ctl = new AbortController();
      streams.current.set(k, ctl);
      streamSecondOpinion({ message_id: messageId, provider: provider as string }, (ev) => change(k, (o) => applyEvent(o, ev as Record<string, unknown>)), ctl.signal).then(
        () => {
          if (!ctl.signal.aborted) change(k, endedEarly);
        },
        (err: unknown) => {
          if (ctl.signal.aborted) return;
          const error = errorText(err, "The second opinion couldn't start.");
          change(k, (o) => (o.status === 'streaming' ? { ...o, status: 'failed', error, searching: undefined } : o));
        },
      ).finally(() => {
        if (streams.current.get(k) === ctl) streams.current.delete(k);
      });
    },
    [change],
  );

  const collapse = useCallback((key: string, collapsed: boolean) => change(key, (o) => ({ ...o, collapsed })), [change]);
  const markContinued = useCallback((key: string) => change(key, (o) => ({ ...o, continued: true })), [change]);
  return { cards, ask, collapse, markContinued };
}
