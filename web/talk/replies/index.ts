// Spoken replies: cutting a streamed reply into pieces, cleaning them for speech, and playing the
// backend's speech stream. The main screen creates one `SpeechPlayer` with `makeSpeechFetch()` and
// a wait-line source built on `loadWaitLine`, and feeds it from a `createSentenceChunker()` per reply.

export { pageAudioContext, pageTimers } from './player/audio';
export type { PlayerAudioContext, Timers } from './player/audio';
export { createSentenceChunker, endsWithAbbreviation, PARAGRAPH_MARK } from './text/chunker';
export type { SentenceChunker } from './text/chunker';
export { cleanSpeechText } from './text/cleaner';
export { firstAudioReport, sendFirstAudioReport } from './firstAudio';
export type { FirstAudioReport, TurnTimes } from './firstAudio';
export { HoldingFiller } from './holdingFiller';
export { minimumSamples, parseWav, PcmDecoder, SPEECH_RATE } from './player/pcm';
export { makeSpeechFetch } from './speechFetch';
export { BLOCKED_TEXT, FIXED_LINES, HICCUP_TEXT, NO_AUDIO_TEXT } from './player/playerOptions';
export type { FirstSoundTiming, SpeechPlayerOptions, WaitLineSource } from './player/playerOptions';
export { SpeechPlayer } from './player/SpeechPlayer';
export type { PcmFetch, PcmReply } from './player/SpeechPlayer';
export { clampSpeed, readSpeed, SPEED_KEY, speedLabel, writeSpeed } from './speed';
export { loadWaitLine, WAIT_LINE_FOLDER, WAIT_LINE_IDS } from './waitLines';
export type { WaitLineClip } from './waitLines';
export { isCloudReason, VoiceWakeEstimate, voiceWake, wakingLine } from './waking';
