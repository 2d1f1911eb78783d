// Listening state and interruptions: the Talk state, the microphone mute, the output route and the
// start sequence; stop phrases and what speech during a reply means; the echo tests against what
// Korvi played; and the watcher that pauses Korvi when the user talks over him.
//
// Wiring on the main screen, in short:
// - `talkReducer` holds {talk, voiceReplies}; `TalkStarter.start(steps)` runs Talk's start and
//   `cancel()` makes every later step a no-op.
// - One `PlayedTextTracker`, sampled every 100 ms with the voice's `audibleText`.
// - While Korvi speaks (Talk and voice replies on, not hold mode): an `InterruptWatcher` built with
//   `detectorOptions(sensitivity, route)`, `voiceControls(player)` and the owner's capture actions;
//   feed it `frame`s every 20 ms, `audio` blocks, `transcript`s and `tick` every 100 ms.
// - `voiceLogger({isPrivate})` is the one way Talk's diagnostics leave the page (counts, not words).

export { isStopPhrase, STOP_PHRASES } from './stopPhrases';
export {
  micMute,
  MicMuteStore,
  microphonePresent,
  mayWatchBargeIn,
  NO_MICROPHONE,
  outputRoute,
  TALK_OFF,
  talkButtonAction,
  talkReducer,
  TalkStarter,
} from './talkState';
export type { OutputRoute, TalkEvent, TalkStartResult, TalkStartSteps, TalkState } from './talkState';
export { ANSWER_SHOW_MS, answerFor, decide, joinQueued, mergeInterruption } from './decide';
export type { Decision, IdleVoiceTurn, ReplyState, Utterance } from './decide';
export { echoWords, fuzzyFind, isGenuineSpeech, passesCommitTest, PlayedTextTracker, watcherTranscriptCounts } from './echo';
export { BargeInDetector, detectorOptions, EchoCorrelator, SpeechStartDetector } from './bargeIn';
export type { DetectorOptions, Sensitivity } from './bargeIn';
export { InterruptController, InterruptWatcher, preRollAllowance, WATCHER_PRE_ROLL_MS } from './interrupt';
export type { InterruptTimings, WatcherActions, WatcherSetup, WatcherState } from './interrupt';
export { voiceControls } from './player';
export { MAX_RESTARTS, WatcherRecognition } from './watcherRecognition';
export type { WatcherRecognitionOptions } from './watcherRecognition';
export type { TalkVoice } from './player';
export { countsNotWords, voiceLogger } from './diagnostics';
