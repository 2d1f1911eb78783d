// The main screen's hold on Talk: one engine for the screen's life, fed with the open chat, the send
// path and the composer, and re-checked whenever a reply starts or ends or another chat opens.

import { useEffect, useRef, useSyncExternalStore } from 'react';
import { APP_VERSION } from '../../core/version';
import type { MainDataApi } from '../../conversation/useMainData';
import type { SendOptions } from '../../conversation/useSend';
import { TalkEngine } from './engine';
import type { TalkHost } from './host';
import { rowsReplacedByMerge } from './rules';

export interface TalkScreenLink {
  send(text: string, opts: SendOptions): void;
  replyTurnId(): string;
  draft(): string;
  setDraft(text: string): void;
  focus(): void;
}

export function useTalk(main: MainDataApi, link: TalkScreenLink): { engine: TalkEngine; view: TalkEngine['view'] } {
  const linkRef = useRef(link);
  linkRef.current = link;
  const engineRef = useRef<TalkEngine | null>(null);
  if (engineRef.current === null) {
    const { dataRef, rowsRef } = main;
    const host: TalkHost = {
      conversation: () => {
        const c = dataRef.current.conversation;
        return c ? { id: c.id, isPrivate: c.is_private === true } : null;
      },
      replying: () => rowsRef.current.reply !== null,
      replyTurnId: () => linkRef.current.replyTurnId(),
      send: (text, voice) => linkRef.current.send(text, { page: true, voice }),
      dropRows: (merged) => {
        for (const id of rowsReplacedByMerge(rowsRef.current.messages, merged)) main.dispatch({ type: 'remove', id });
      },
      draft: () => linkRef.current.draft(),
      setDraft: (text) => linkRef.current.setDraft(text),
      focusComposer: () => linkRef.current.focus(),
      notice: (text, ms) => main.showNotice(text, ms),
      personal: () => dataRef.current.personalization,
      userId: () => dataRef.current.user?.id ?? null,
      appVersion: () => APP_VERSION,
    };
    engineRef.current = new TalkEngine(host);
  }
  const engine = engineRef.current;
  const view = useSyncExternalStore(engine.subscribe, () => engine.view);

  useEffect(() => {
    engine.attach();
    return () => engine.dispose();
  }, [engine]);

  const replying = main.rows.reply !== null;
  const wasReplying = useRef(replying);
  useEffect(() => {
    if (wasReplying.current && !replying) engine.replyEnded();
    else engine.afterChange();
    wasReplying.current = replying;
  }, [engine, replying]);

  const openId = main.data.conversation?.id ?? null;
  const openedId = useRef(openId);
  useEffect(() => {
    if (openedId.current !== openId && openedId.current !== null) engine.leaveChat();
    openedId.current = openId;
    if (openId && main.dataRef.current.personalization?.voice_enabled !== false) engine.startKeeper();
  }, [engine, openId, main.dataRef]);

  return { engine, view };
}
