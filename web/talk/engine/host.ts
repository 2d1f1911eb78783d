// What Talk's engine needs from the screen it runs on, and what it shows there. The app implements
// `TalkHost` from its own chat, send path and composer and hands it in; Talk reads nothing else of it.

import type { VoiceSendFields } from '../../core/voice';

export interface TalkHost {
  conversation(): { id: string; isPrivate: boolean } | null;
  replying(): boolean;
  replyTurnId(): string;
  send(text: string, voice: VoiceSendFields): void;
  /** A cloud task of the open chat is working and nothing is attached, so a spoken turn goes to it first. */
  cloudTaskWorking?(): boolean;
  /** Takes rows off the screen (a merged interruption replaces them). */
  dropRows?(merged: string): void;
  draft(): string;
  setDraft(text: string): void;
  focusComposer(): void;
  notice(text: string, ms: number): void;
  personal(): Record<string, unknown> | null;
  userId(): string | null;
  appVersion(): string;
}

export interface IgnoredTurn {
  id: string;
  text: string;
  note: string;
}

export interface TalkView {
  talk: boolean;
  voiceReplies: boolean;
  listening: boolean;
  speaking: boolean;
  held: boolean;
  muted: boolean;
  micBlocked: boolean;
  inputSupport: boolean;
  audioOutput: boolean;
  holdMode: boolean;
  liveText: string;
  waitingForMore: boolean;
  ignored: IgnoredTurn[];
  heard: string;
  answer: string;
  voiceProblem: string;
  voiceName: string;
  noticeOpen: boolean;
}
