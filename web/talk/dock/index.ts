// Talk on the main screen: the engine that runs Talk, the hook that gives it the screen, and the dock.

export { TalkEngine } from './engine';
export type { IgnoredTurn, TalkHost, TalkView } from './engine';
export { TalkDock } from './TalkDock';
export { useTalk } from './useTalk';
