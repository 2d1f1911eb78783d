// The screen's hold on Talk: one engine for the screen's life, fed through the host the screen hands
// in, and re-checked whenever a reply starts or ends or another chat opens.

import { useEffect, useRef, useSyncExternalStore } from 'react';
import { TalkEngine } from './engine';
import type { TalkHost } from './host';

/** What Talk follows on the screen: whether a reply runs, and which chat is open. */
export interface TalkScreenFacts {
  replying: boolean;
  openId: string | null;
}

/** The first `host` serves the engine for the screen's life; it should read the screen's latest state. */
export function useTalk(host: TalkHost, facts: TalkScreenFacts): { engine: TalkEngine; view: TalkEngine['view'] } {
  const hostRef = useRef(host);
  const engineRef = useRef<TalkEngine | null>(null);
  if (engineRef.current === null) engineRef.current = new TalkEngine(hostRef.current);
  const engine = engineRef.current;
  const view = useSyncExternalStore(engine.subscribe, () => engine.view);

  useEffect(() => {
    engine.attach();
    return () => engine.dispose();
  }, [engine]);

  const { replying, openId } = facts;
  const wasReplying = useRef(replying);
  useEffect(() => {
    if (wasReplying.current && !replying) engine.replyEnded();
    else engine.afterChange();
    wasReplying.current = replying;
  }, [engine, replying]);

  const openedId = useRef(openId);
  useEffect(() => {
    if (openedId.current !== openId && openedId.current !== null) engine.leaveChat();
    openedId.current = openId;
    if (openId && hostRef.current.personal()?.voice_enabled !== false) engine.startKeeper();
  }, [engine, openId]);

  return { engine, view };
}
