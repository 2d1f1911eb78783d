// What a spoken turn sends along with its text, and where a reply's stream goes when it is spoken.
// The send path and Talk both speak these shapes, so they live below either of them.

export interface VoiceSendFields {
  turn: { trusted: boolean; started_at: number } | null;
  tone: object | null;
  fromIgnored?: boolean;
  /** The turn clock's id, used as the request's turn id. */
  turnId?: string;
  mergeLast?: boolean;
}

/** Where a reply's stream goes when it is spoken. */
export interface ReplySpeech {
  text(piece: string): void;
  holding(line: string): void;
  partEnd(): void;
  end(outcome: 'done' | 'aborted' | 'failed'): void;
}

export interface AnnounceInputs {
  talkOn: boolean;
  voiceReplies: boolean;
  replying: boolean;
  speaking: boolean;
  typing: boolean;
  quietForMs: number;
  privateChat: boolean;
  quiet: boolean;
  ageS: number;
}

/** Whether a day brief or mail announcement is spoken now, later, or left to the bell. */
export function announceMode(i: AnnounceInputs): 'bell' | 'wait' | 'speak' {
  if (i.quiet || i.privateChat || i.ageS > 300 || (!i.talkOn && !i.voiceReplies)) return 'bell';
  if (i.replying || i.speaking || i.typing || i.quietForMs < 2500) return 'wait';
  return 'speak';
}

/** Whether a mail card's follow-up line is said aloud: only with spoken replies on, and never for "show". */
export function shouldSpeakLine(answer: unknown, voiceReplies: boolean): boolean {
  return voiceReplies && answer !== 'show';
}
