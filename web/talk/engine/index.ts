// Talk's engine: what runs Talk, the host the screen hands in, and the hook that keeps one engine for
// the screen's life.

export { TalkEngine } from './engine';
export type { IgnoredTurn, TalkHost, TalkView } from './host';
export { rowsReplacedByMerge } from './rules';
export { useTalk, type TalkScreenFacts } from './useTalk';
