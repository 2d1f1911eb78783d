// Talk on the main screen: the dock, with the engine that runs it and the hook that gives it the screen.

export { TalkEngine, useTalk } from '../engine';
export type { IgnoredTurn, TalkHost, TalkView } from '../engine';
export { TalkDock } from './TalkDock';
