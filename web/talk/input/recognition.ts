// The speech-recognition object the built-in listening and the barge-in watcher use. Browsers
// provide one; the app window gets one injected by the shell. Talk code depends on this shape only.

export type RecognitionErrorWord =
  | 'aborted'
  | 'no-speech'
  | 'not-allowed'
  | 'service-not-allowed'
  | 'audio-capture'
  | 'network'
  | 'language-not-supported'
  | (string & {});

export interface RecognitionAlternative {
  readonly transcript: string;
  readonly confidence?: number;
}

export interface RecognitionResult {
  readonly isFinal: boolean;
  readonly length: number;
  readonly [index: number]: RecognitionAlternative;
}

export interface RecognitionResultEvent {
  readonly resultIndex: number;
  readonly results: { readonly length: number; readonly [index: number]: RecognitionResult };
}

export interface SpeechRecognitionLike {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  start(): void;
  stop(): void;
  abort(): void;
  onresult: ((e: RecognitionResultEvent) => void) | null;
  onerror: ((e: { error: RecognitionErrorWord }) => void) | null;
  onend: (() => void) | null;
  onstart?: (() => void) | null;
}

export type RecognitionConstructor = new () => SpeechRecognitionLike;

/** The page's recognition constructor, when it has one. */
export function recognitionConstructor(scope: object = globalThis): RecognitionConstructor | null {
  const w = scope as { SpeechRecognition?: RecognitionConstructor; webkitSpeechRecognition?: RecognitionConstructor };
  return w.SpeechRecognition ?? w.webkitSpeechRecognition ?? null;
}

/** The whole transcript so far (every result's best alternative, joined). */
export function transcriptOf(e: RecognitionResultEvent): string {
  const parts: string[] = [];
  for (let i = 0; i < e.results.length; i++) parts.push(e.results[i][0]?.transcript ?? '');
  return parts.join(' ').replace(/\s+/g, ' ').trim();
}
