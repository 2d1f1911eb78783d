// Korvi's voice: the player, a streamed reply spoken sentence by sentence, short answers and lines
// other parts of the page want said, and the Settings voice test.

import { warmSpeech } from '../../../core/streams';
import { track } from '../../../core/usage';
import { announceMode, type ReplySpeech } from '../../../core/voice';
import { voiceConnectionTracker } from '../../input';
import {
  createSentenceChunker,
  firstAudioReport,
  HoldingFiller,
  loadWaitLine,
  makeSpeechFetch,
  sendFirstAudioReport,
  SpeechPlayer,
  voiceWake,
  WAIT_LINE_FOLDER,
} from '../../replies';
import { stopReasonWord } from '../rules';
import { TEST_LINE, VOICE_TEST } from '../texts';
import { TalkCore } from '../core';

export abstract class TalkVoice extends TalkCore {
  protected ensurePlayer(): SpeechPlayer {
    if (this.player) return this.player;
    const tracker = voiceConnectionTracker();
    let speakerDrop = false;
    this.player = new SpeechPlayer({
      fetchPcm: makeSpeechFetch(),
      sampleRate: 24_000,
      timers: this.clock,
      waitLine: {
        enabled: () => voiceWake.cloud,
        expected: () => voiceWake.waking,
        // A waking voice is known to be slow, so the line covers the gap early; a warm one gets longer.
        waitAfterExpectedMs: 700,
        waitAfterMs: 4_000,
        // The player reports a played clip as its "wait_line" event, which `onEvent` logs.
        load: () => loadWaitLine(WAIT_LINE_FOLDER),
      },
      onSpeakingChange: (speaking) => {
        if (speakerDrop) {
          tracker.recordRecovered();
          speakerDrop = false;
        }
        if (!speaking) {
          this.capture?.clearPreRoll();
          this.played.stopped(this.clock.now());
        } else if (this.turn?.automatic && !this.turnHeardWords()) {
          // The user said nothing while Korvi worked: that turn gives way to his voice.
          this.endTurn();
        }
        if (speaking) this.watchWhileBusy();
        this.set({ speaking });
        this.afterChange();
      },
      onAudioStart: (engine) => {
        this.korviSpoke = true;
        this.firstSoundAt = this.clock.now();
        this.set({ voiceName: 'Korvi' });
        voiceWake.clear();
        this.player?.resetWaitLine();
        this.times.audioStart = this.clock.now();
        const report = firstAudioReport(this.times, { stt: this.times.stt ?? null, engine, typed: this.times.kind !== 'voice' });
        sendFirstAudioReport(report, this.host.conversation()?.isPrivate === true);
      },
      onVoiceProblem: (message) => {
        this.set({ voiceProblem: message });
        this.log('voice_problem', { output: this.route });
      },
      onHiccup: (message) => {
        this.set({ voiceProblem: message });
        this.log('voice_hiccup', { output: this.route });
      },
      onEvent: (name, detail) => {
        this.log(name, { ...detail, output: this.route });
        if (name === 'stream_error' && detail.attempt === 0 && !speakerDrop) {
          speakerDrop = true;
          tracker.recordDrop('speaker');
        } else if (name === 'stream_recovered' && speakerDrop) {
          speakerDrop = false;
          tracker.recordRecovered();
        }
      },
    });
    return this.player;
  }

  stopSpeaking(reason: string, detail: Record<string, unknown> = {}): void {
    const player = this.player;
    if (!player?.speaking) return;
    track('voice.interrupted', { reason: stopReasonWord(reason) });
    const replyMs = this.firstSoundAt === null ? null : Math.round(this.clock.now() - this.firstSoundAt);
    this.log('stop', { reason, korvi_speaking: true, output: this.route, reply_ms: replyMs, ...detail });
    // The reply may still be streaming: what arrives after a stop stays text, never queued for speech.
    this.spokenReply = -1;
    player.stop();
  }

  /** The speech of a reply that is about to stream, or null when it will not be spoken. */
  replySpeech(): ReplySpeech | null {
    const sent = this.clock.now();
    this.times = this.sendingVoice ? { ...this.times, kind: 'voice', sent } : { kind: 'typed', sent };
    this.sendingVoice = false;
    if (!this.state.voiceReplies || !this.view.audioOutput) return null;
    const player = this.ensurePlayer();
    const seq = ++this.replySeq;
    this.spokenReply = seq;
    player.unlock();
    player.beginReply();
    warmSpeech();
    const chunker = createSentenceChunker();
    const current = () => this.spokenReply === seq && this.state.voiceReplies;
    const queue = (pieces: string[]) => {
      if (!current()) return;
      for (const p of pieces) {
        this.times.firstQueued ??= this.clock.now();
        player.enqueue(p);
      }
    };
    const filler = new HoldingFiller((t) => queue([t]), current);
    let settle: unknown = null;
    let any = false;
    const clearSettle = () => {
      if (settle !== null) this.clock.clearTimeout(settle);
      settle = null;
    };
    return {
      text: (piece) => {
        if (!any) {
          any = true;
          filler.stop();
          this.times.firstToken = this.clock.now();
        }
        queue(chunker.push(piece));
        clearSettle();
        settle = this.clock.setTimeout(() => {
          settle = null;
          queue(chunker.settle());
        }, 350);
      },
      holding: (line) => {
        if (!any) filler.holding(line);
      },
      partEnd: () => queue(chunker.endPart()),
      end: (outcome) => {
        clearSettle();
        filler.stop();
        if (outcome === 'done') {
          queue(chunker.flush());
          if (current()) player.finish();
        } else if (current()) {
          this.stopSpeaking(outcome === 'aborted' ? 'user_stop' : 'reply_failed');
        }
      },
    };
  }

  clearVoiceProblem(): void {
    this.set({ voiceProblem: '' });
  }

  setVoiceReplies(on: boolean): void {
    if (on === this.state.voiceReplies) return;
    if (on) this.ensurePlayer().unlock();
    else this.stopSpeaking('voice_replies_off');
    this.dispatch('toggleVoiceReplies');
    this.afterChange();
  }

  /** Korvi's short answer: shown, and spoken when voice replies are on. */
  protected say(text: string | null, show = true): void {
    if (!text) return;
    if (show) this.flash('answer', text, 5_000);
    if (!this.state.voiceReplies || !this.view.audioOutput) return;
    const player = this.ensurePlayer();
    player.unlock();
    player.beginReply();
    player.enqueue(text);
    player.finish();
  }

  /** A line another part of the page wants said, when announcements may speak now. */
  speakLine(text: string, answer = false): void {
    const mode = announceMode({
      talkOn: this.state.talk,
      voiceReplies: this.state.voiceReplies,
      replying: this.host.replying(),
      speaking: this.player?.speaking ?? false,
      typing: false,
      quietForMs: Number.POSITIVE_INFINITY,
      privateChat: this.host.conversation()?.isPrivate === true,
      quiet: false,
      ageS: 0,
    });
    if (answer) this.flash('answer', text, 6_000);
    if (mode === 'speak') this.say(text, false);
  }

  /** A line of a spoken walk-through: said after the lines still playing, when voice replies are on. */
  sayAfter(text: string): void {
    if (!this.state.voiceReplies || !this.view.audioOutput) return;
    const player = this.ensurePlayer();
    player.unlock();
    if (!player.speaking) player.beginReply();
    player.enqueue(text);
    player.finish();
  }

  /** The Settings voice test: says a line and explains what was heard of it. */
  async voiceTest(): Promise<string> {
    const player = this.ensurePlayer();
    player.unlock();
    this.stopSpeaking('other');
    this.set({ voiceProblem: '' });
    const asked = this.clock.now();
    this.firstSoundAt = null;
    player.beginReply();
    player.enqueue(TEST_LINE);
    player.finish();
    const wait = (ms: number) => new Promise<void>((r) => this.clock.setTimeout(() => r(), ms));
    while (this.firstSoundAt === null && !this.view.voiceProblem && this.clock.now() - asked < 7_000) await wait(100);
    await wait(700);
    if (this.view.voiceProblem) return VOICE_TEST.problem(this.view.voiceProblem);
    if (this.firstSoundAt === null) return VOICE_TEST.noSound;
    const state = player.contextState;
    if (state !== 'running') return VOICE_TEST.audioHeld(state);
    return VOICE_TEST.heard(this.firstSoundAt - asked);
  }
}
