// The first-audio report of one spoken send: how long each stage took, in milliseconds only.

import { postVoiceTiming } from '../../core/streams';
import { secondsBucket, track } from '../../core/usage';

export interface TurnTimes {
  sent?: number;
  firstToken?: number;
  firstQueued?: number;
  audioStart?: number;
  speechEnd?: number;
  finalText?: number;
}

export interface FirstAudioReport {
  sent_to_first_token_ms: number | null;
  first_token_to_audio_ms: number | null;
  sent_to_audio_ms: number | null;
  sent_to_queued_ms: number | null;
  queued_to_audio_ms: number | null;
  speech_end_to_sent_ms: number | null;
  speech_end_to_text_ms: number | null;
  stt: 'korvi' | 'built-in' | null;
  engine: string | null;
  typed: boolean;
}

const span = (from?: number, to?: number): number | null =>
  from === undefined || to === undefined ? null : Math.round(to - from);

export function firstAudioReport(
  times: TurnTimes,
  turn: { stt: 'korvi' | 'built-in' | null; engine: string | null; typed: boolean },
): FirstAudioReport {
  const toText = span(times.speechEnd, times.finalText);
  return {
    sent_to_first_token_ms: span(times.sent, times.firstToken),
    first_token_to_audio_ms: span(times.firstToken, times.audioStart),
    sent_to_audio_ms: span(times.sent, times.audioStart),
    sent_to_queued_ms: span(times.sent, times.firstQueued),
    queued_to_audio_ms: span(times.firstQueued, times.audioStart),
    speech_end_to_sent_ms: span(times.speechEnd, times.sent),
    speech_end_to_text_ms: toText === null ? null : Math.max(0, toText),
    stt: turn.stt,
    engine: turn.engine,
    typed: turn.typed,
  };
}

export interface FirstAudioSinks {
  postTiming(report: FirstAudioReport): void;
  track(name: string, props: Record<string, string>): void;
  log(label: string, report: FirstAudioReport): void;
}

const pageSinks: FirstAudioSinks = {
  postTiming: postVoiceTiming,
  track: (name, props) => track(name, props),
  log: (label, report) => console.info(label, report),
};

/** Sends the report once a spoken reply first sounds; a private chat keeps it to the console. */
export function sendFirstAudioReport(report: FirstAudioReport, privateChat: boolean, sinks: FirstAudioSinks = pageSinks): void {
  sinks.log('[Korvi voice timing]', report);
  if (privateChat) return;
  sinks.postTiming(report);
  if (!report.typed && report.sent_to_audio_ms !== null) {
    sinks.track('voice.timing', { stage: 'first_audio', bucket: secondsBucket(report.sent_to_audio_ms / 1000) });
  }
  if (report.speech_end_to_text_ms !== null) {
    sinks.track('voice.timing', { stage: 'end_of_speech_to_text', bucket: secondsBucket(report.speech_end_to_text_ms / 1000) });
  }
}
