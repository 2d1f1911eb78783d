// The main screen's side of Talk: the open chat, the send path and the composer, handed to Talk's
// engine as its host.

import { useRef } from 'react';
import type { MainDataApi } from '../conversation/screen/useMainData';
import type { SendOptions } from '../conversation/screen/useSend';
import { APP_VERSION } from '../core/version';
import { rowsReplacedByMerge, type TalkHost } from '../talk/engine';

export interface TalkScreenLink {
  send(text: string, opts: SendOptions): void;
  replyTurnId(): string;
  draft(): string;
  setDraft(text: string): void;
  focus(): void;
  /** Korvi is working on something in the cloud for the open chat. */
  cloudWorking(): boolean;
}

/** One host for the screen's life; each call reads the screen's latest data and link. */
export function useTalkHost(main: MainDataApi, link: TalkScreenLink): TalkHost {
  const linkRef = useRef(link);
  linkRef.current = link;
  const hostRef = useRef<TalkHost | null>(null);
  if (hostRef.current === null) {
    const { dataRef, rowsRef } = main;
    hostRef.current = {
      conversation: () => {
        const c = dataRef.current.conversation;
        return c ? { id: c.id, isPrivate: c.is_private === true } : null;
      },
      replying: () => rowsRef.current.reply !== null,
      cloudTaskWorking: () => linkRef.current.cloudWorking() && dataRef.current.attachmentIds.length === 0,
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
  }
  return hostRef.current;
}
