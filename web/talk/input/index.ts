// Speech input: the microphone capture and its gates, the 16 kHz resampler, Korvi's own listening
// socket with its keeper, the listening status and its texts, the connection tracker, the
// end-of-turn detector with the learned pace, and the text of one spoken turn.
//
// Wiring on the main screen, in short:
// - `MicCapture.open(pageCaptureDeps(), micDevice().read())` while Talk is on; its hooks feed levels
//   (`onLevel`) and audio (`onAudio`); `setStreamAudio(sink, preRollMs)` attaches a turn.
// - `pageKeeper({hooks, isIdle, onChange})` keeps one `SttSocket`; `keeper.current()` is the socket
//   for a turn: `begin(handlers)`, `sendAudio` (through a `VoiceGate`/`HoldGate`), `commit`, `end`.
// - Per turn: `new SpokenTurn(now, {seed, carried, pace: new LearnedPace(paceKey(userId))})` takes the
//   socket's partials and finals; its `detector.check(now)` says when the turn has ended.
// - `listeningStatus()` and `voiceConnectionTracker()` are page-wide; `shortLine`/`statusLine`/`kindText` explain them.
// Every timing rule takes a `TalkClock` (default `pageClock`), so tests run on a fake clock.

export { pageClock, rmsDb, sleep } from './env';
export type { TalkClock } from './env';
export { resampleTo16k, pcmBytes, STT_RATE } from './mic/resample';
export { HoldGate, NearSpeechMeter, PreRollBuffer, VoiceGate } from './mic/gates';
export type { BlockSink, SampleBlock } from './mic/gates';
export {
  ATTACH_PRE_ROLL_MS,
  MicCapture,
  openMicStream,
  pageCaptureDeps,
  stopTracks,
  voiceProbability,
} from './mic/capture';
export type { CaptureDeps, CaptureHooks, MediaDevicesLike, TrackSettings } from './mic/capture';
export { mayCarryToken, SttSocket, sttSocketUrl, WAKE_BACKLOG_MS } from './connection/sttSocket';
export type { SocketConstructor, SttCloseInfo, SttError, SttHooks, SttTurnHandlers, WebSocketLike } from './connection/sttSocket';
export { EngineStatusKeeper } from './connection/keeper';
export type { KeptSocket, SttStatusReply } from './connection/keeper';
export { browserLanguage, pageKeeper, pageSttSocket, readEngineReport } from './connection/page';
export {
  BUILT_IN_FOR_NOW,
  enginesLine,
  isBuiltInForNow,
  kindText,
  listenerNote,
  listeningStatus,
  OFFER_TEXT,
  shortLine,
  speakerNote,
  statusLine,
  statusWhy,
  UNSTABLE_LINE,
  VoiceConnectionTracker,
  voiceConnectionTracker,
} from './connection/status';
export type { EngineStatus, PageListening, VoiceEngineReport } from './connection/status';
export { EndOfTurnDetector, endOfTurnWaitMs, LearnedPace, paceKey } from './turn/endOfTurn';
export type { TurnCheck } from './turn/endOfTurn';
export { SpokenTurn, UtteranceText } from './turn/utterance';
export type { SpokenTurnOptions } from './turn/utterance';
export { recognitionConstructor, transcriptOf } from './recognition';
export type { RecognitionConstructor, RecognitionErrorWord, SpeechRecognitionLike } from './recognition';
