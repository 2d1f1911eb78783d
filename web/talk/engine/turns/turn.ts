// One listening turn, with Korvi's own listening or the page's recognition as the fallback: the words
// as they come, the end of the turn, the echo test and the mode's rule, then the send, or an
// interjection while Korvi replies.

import { api } from '../../../core/apiTable';
import { setSpeechTone, warmTurn } from '../../../core/streams';
import {
  browserLanguage,
  EndOfTurnDetector,
  HoldGate,
  kindText,
  LearnedPace,
  listeningStatus,
  MicCapture,
  NearSpeechMeter,
  paceKey,
  recognitionConstructor,
  shortLine,
  transcriptOf,
  UtteranceText,
  VoiceGate,
} from '../../input';
import { answerFor, decide, isStopPhrase, joinQueued, mergeInterruption, micMute, NO_MICROPHONE, preRollAllowance } from '../../listening';
import { voiceWake } from '../../replies';
import { builtInTurnRule, startsWithName, turnRule } from '../../settings';
import type { ToneResult } from '../../tone';
import { CLOUD_ANSWER_MS, CLOUD_TASK_TEXT_MAX, offerToCloudTask } from '../cloudTask';
import { turnClockId } from '../rules';
import { PRE_ROLL_MS, type BuiltInTurn, type Meta, type OwnTurn, type Turn } from '../core';
import { CONNECTING_REASON, ECHO_NOTE, MIC_DENIED, NO_RECOGNITION, NOT_READY_REASON, PRIVATE_REASON, SPEECH_DENIED, voiceInputStopped } from '../texts';
import { TalkMicrophone } from './microphone';

const TURN_TICK_MS = 40;
const BUILT_IN_TICK_MS = 50;
const COMMIT_WAIT_MS = 1_500;
const HEARD_MS = 6_000;
const IGNORED_KEPT = 5;

export abstract class TalkTurns extends TalkMicrophone {
  private interjecting = 0;
  protected endWaiting = false;

  protected turnHeardWords(): boolean {
    const t = this.turn;
    if (!t) return false;
    return t.kind === 'own' ? t.utterance.hasWords : t.text.trim() !== '';
  }

  protected nextTurnId(): string {
    this.turnCount += 1;
    return `turn-${this.turnCount}`;
  }

  beginTurn(seed = '', carried = false, automatic = false): void {
    this.clearRelisten();
    if (this.turn || !this.state.talk) return;
    const conv = this.host.conversation();
    const socket = this.keeper?.current() ?? null;
    let reason: string | null = null;
    if (conv?.isPrivate) reason = PRIVATE_REASON;
    else if (!socket) {
      if (!this.keeper) this.startKeeper();
      const status = this.keeper?.status;
      reason = !status || status.engine === 'connecting' ? CONNECTING_REASON : status.engine === 'built-in' ? kindText(status.kind, status.why) : CONNECTING_REASON;
    } else if (!this.capture || !conv) reason = NOT_READY_REASON;
    if (reason || !socket || !this.capture) {
      this.builtInTurn(seed, automatic, reason ?? NOT_READY_REASON);
      return;
    }
    listeningStatus().set('korvi');
    const now = this.clock.now();
    const hold = this.settings().mode === 'hold';
    const turn: OwnTurn = {
      kind: 'own',
      id: this.nextTurnId(),
      socket,
      utterance: new UtteranceText(seed || this.host.draft().trim(), carried),
      detector: new EndOfTurnDetector(now, new LearnedPace(paceKey(this.host.userId()))),
      meter: new NearSpeechMeter(),
      gate: null,
      floor: -60,
      committedAt: null,
      firstWordAt: carried && seed ? now : null,
      automatic,
      timer: null,
      done: false,
    };
    this.turn = turn;
    if (!automatic) this.stopSpeaking('listening');
    this.beginTone();
    if (carried && seed) turn.detector.words(seed, now);
    this.set({ listening: true, liveText: turn.utterance.text, waitingForMore: false });
    socket.begin({
      onPartial: (text) => this.ownWords(turn, text, false),
      onFinal: (text) => this.ownWords(turn, text, true),
      onError: (kind, message) => {
        if (this.turn !== turn) return;
        this.log('stt', { provider: 'korvi', error: kind, fallback: 'built-in' });
        const heard = turn.utterance.text;
        this.endTurn();
        this.builtInTurn(heard, automatic, message || kindText(kind));
      },
    });
    const direct = (s: Float32Array, r: number) => socket.sendAudio(s, r);
    const threshold = this.settings().thresholdDb;
    turn.gate = hold ? new HoldGate(direct) : threshold !== null ? new VoiceGate(direct, threshold) : null;
    const gate = turn.gate;
    const sink = gate ? (s: Float32Array, r: number) => gate.push(s, r) : direct;
    if (gate instanceof HoldGate) gate.setHeld(this.view.held);
    const allowance = preRollAllowance(this.nextPreRoll, {
      route: this.route,
      korviSpeaking: this.player?.speaking ?? false,
      lastPlayedEnd: this.played.lastEnd(),
      played: this.played.played,
      now,
    });
    this.capture.setStreamAudio(sink, hold ? 0 : allowance);
    this.nextPreRoll = PRE_ROLL_MS;
    turn.timer = this.clock.setInterval(() => this.ownTick(turn), TURN_TICK_MS);
  }

  protected ownWords(turn: OwnTurn, text: string, final: boolean): void {
    if (this.turn !== turn) return;
    const now = this.clock.now();
    if (final) turn.utterance.settle(text);
    else turn.utterance.setPartial(text);
    const all = turn.utterance.text;
    if (turn.firstWordAt === null && turn.utterance.hasWords) this.firstWord(turn, now);
    if (turn.committedAt === null) turn.detector.words(all, now);
    this.set({ liveText: all });
    if (final && turn.committedAt !== null) void this.finishOwn(turn);
  }

  protected firstWord(turn: Turn, now: number): void {
    turn.firstWordAt = now;
    warmTurn(this.state.voiceReplies);
    if (!this.state.voiceReplies) return;
    api.voiceSpeechHeard<{ warming?: unknown; expected_s?: number; started_ago_s?: number }>().then(
      (r) => {
        if (r?.warming === true) voiceWake.start(r.expected_s, r.started_ago_s);
      },
      () => {},
    );
  }

  protected ownTick(turn: OwnTurn): void {
    if (this.turn !== turn) return;
    const now = this.clock.now();
    if (turn.committedAt !== null) {
      if (now - turn.committedAt >= COMMIT_WAIT_MS) void this.finishOwn(turn);
      return;
    }
    if (turn.gate instanceof HoldGate) {
      turn.gate.setHeld(this.view.held);
      return;
    }
    const waiting = turn.detector.waitingForMore(now);
    if (waiting !== this.view.waitingForMore) this.set({ waitingForMore: waiting });
    const check = turn.detector.check(now);
    if (check === 'give_up') {
      this.endTurn();
      this.tone.cancel();
      this.afterChange();
    } else if (check === 'end') this.commit();
  }

  /** Ends the hearing of the current turn; its text arrives with the final transcript. */
  commit(): void {
    const turn = this.turn;
    if (!turn) return;
    if (turn.kind === 'builtin') {
      turn.rec.stop();
      return;
    }
    if (turn.committedAt !== null) return;
    this.capture?.setStreamAudio(null, 0);
    turn.socket.commit();
    turn.committedAt = this.clock.now();
    this.times.speechEnd = turn.detector.lastSpeech;
    this.set({ waitingForMore: false });
  }

  sendNow(): void {
    if (this.turnHeardWords()) this.commit();
  }

  /** Undoes everything a turn set up; safe to call without a turn. */
  protected endTurn(): void {
    const turn = this.turn;
    if (!turn) return;
    turn.done = true;
    this.turn = null;
    if (turn.timer !== null) this.clock.clearInterval(turn.timer);
    if (turn.kind === 'own') {
      this.capture?.setStreamAudio(null, 0);
      // An abandoned turn's words must not turn up in the next one.
      if (turn.committedAt === null) turn.socket.discard();
      else turn.socket.end();
    } else {
      try {
        turn.rec.abort();
      } catch {
        // already ended
      }
    }
    this.set({ listening: false, liveText: '', waitingForMore: false });
  }

  protected async finishOwn(turn: OwnTurn): Promise<void> {
    if (turn.done || this.turn !== turn) return;
    const text = turn.utterance.text;
    const firstWordAt = turn.firstWordAt ?? this.clock.now();
    this.times.speechEnd ??= turn.detector.lastSpeech;
    this.times.finalText = this.clock.now();
    this.times.stt = 'korvi';
    this.endTurn();
    const s = this.settings();
    const openMs = turn.gate instanceof VoiceGate ? turn.gate.openMs : null;
    const trusted =
      s.mode === 'hold'
        ? turn.gate instanceof HoldGate && turn.gate.forwardedMs > 0
        : startsWithName(text) || (turn.gate instanceof VoiceGate ? turn.gate.openMs >= s.minSpeechMs : turn.meter.trusted(s.minSpeechMs));
    const verdict = turnRule(text, s.mode, openMs, s.minSpeechMs);
    await this.turnDone(text, verdict, { id: turn.id, trusted, startedAt: firstWordAt, firstWordAt, mode: s.mode, source: 'listener' });
  }

  protected builtInTurn(seed: string, automatic: boolean, reason: string): void {
    const Rec = recognitionConstructor();
    if (!Rec) {
      this.host.notice(NO_RECOGNITION, 8_000);
      return;
    }
    listeningStatus().set('built-in', reason);
    if (!this.fallbackShown) {
      this.fallbackShown = true;
      this.host.notice(shortLine(listeningStatus().get(), null), 14_000);
      this.log('stt', { provider: 'builtin', fallback_reason: reason.slice(0, 80) });
    }
    const rec = new Rec();
    rec.continuous = false;
    rec.interimResults = true;
    rec.lang = browserLanguage() || 'en-US';
    const now = this.clock.now();
    const turn: BuiltInTurn = {
      kind: 'builtin',
      id: this.nextTurnId(),
      rec,
      detector: new EndOfTurnDetector(now, new LearnedPace(paceKey(this.host.userId()))),
      text: seed,
      firstWordAt: null,
      automatic,
      timer: null,
      done: false,
    };
    this.turn = turn;
    if (!automatic) this.stopSpeaking('listening');
    this.beginTone();
    const hold = this.settings().mode === 'hold';
    rec.onresult = (e) => {
      if (this.turn !== turn || micMute().muted) return;
      const t = this.clock.now();
      turn.text = [seed, transcriptOf(e)].join(' ').replace(/\s+/g, ' ').trim();
      if (turn.firstWordAt === null && turn.text) this.firstWord(turn, t);
      turn.detector.words(turn.text, t);
      if (hold) this.host.setDraft(turn.text);
      else this.set({ liveText: turn.text });
    };
    rec.onerror = (e) => {
      if (this.turn !== turn) return;
      const word = String(e.error);
      if (word === 'aborted' || word === 'no-speech') return;
      if (word === 'not-allowed') {
        this.set({ micBlocked: true });
        this.host.notice(MIC_DENIED, 8_000);
        this.talkOff();
      } else if (word === 'service-not-allowed') {
        this.host.notice(SPEECH_DENIED, 8_000);
        this.talkOff();
      } else if (word === 'audio-capture') {
        this.host.notice(NO_MICROPHONE, 8_000);
        this.talkOff();
      } else this.host.notice(voiceInputStopped(word), 8_000);
    };
    rec.onend = () => void this.finishBuiltIn(turn);
    if (!hold) {
      turn.timer = this.clock.setInterval(() => {
        if (this.turn === turn && turn.detector.check(this.clock.now()) === 'end') rec.stop();
      }, BUILT_IN_TICK_MS);
    }
    this.set({ listening: true, liveText: seed });
    try {
      rec.start();
    } catch {
      this.endTurn();
    }
  }

  protected async finishBuiltIn(turn: BuiltInTurn): Promise<void> {
    if (turn.done || this.turn !== turn) {
      this.afterChange();
      return;
    }
    const text = turn.text;
    this.times.speechEnd = turn.detector.lastSpeech;
    this.times.finalText = this.clock.now();
    this.times.stt = 'built-in';
    this.endTurn();
    const verdict = builtInTurnRule(text, this.settings());
    const firstWordAt = turn.firstWordAt ?? this.clock.now();
    await this.turnDone(text, verdict, { id: turn.id, trusted: verdict.trusted, startedAt: firstWordAt, firstWordAt, mode: verdict.mode, source: 'backup' });
  }

  protected beginTone(): void {
    if (!this.toneApplies()) return;
    this.tone.enabled = true;
    const begin = (c: MicCapture | null) => c && this.turn && this.tone.begin(c.contextRate);
    if (this.capture) begin(this.capture);
    else void this.openCapture().then(begin);
  }

  /** A finished turn: the echo test and the mode's rule, then the send. */
  protected async turnDone(text: string, verdict: { send: boolean; note: string | null }, meta: Meta): Promise<void> {
    if (!text.trim()) {
      this.tone.cancel();
      this.host.focusComposer();
      this.afterChange();
      return;
    }
    const inFlight = this.host.replying() || (this.player?.speaking ?? false);
    const stopNow = inFlight && isStopPhrase(text);
    if (!stopNow) {
      const hold = meta.mode === 'hold';
      if (!hold && !startsWithName(text) && !isStopPhrase(text) && this.played.isEcho(text, meta.firstWordAt)) {
        this.ignore(text, ECHO_NOTE, meta.mode);
        return;
      }
      if (!verdict.send) {
        this.ignore(text, verdict.note ?? '', meta.mode);
        return;
      }
    }
    if (meta.mode === 'hold') this.host.setDraft(text);
    if (!this.host.replying()) this.lastIdle = { text, at: this.clock.now() };
    const tone = await this.tone.end();
    if (tone) this.log('tone', { label: tone.label, confidence: tone.confidence, source: tone.source });
    this.sendVoice(text, tone, meta);
    this.afterChange();
  }

  protected ignore(text: string, note: string, mode: string): void {
    this.tone.cancel();
    const ignored = [...this.view.ignored, { id: `ignored-${this.clock.now()}-${this.view.ignored.length}`, text, note }].slice(-IGNORED_KEPT);
    this.set({ ignored });
    this.log('talk_ignored', { mode });
    this.afterChange();
  }

  useIgnored(id: string): void {
    const item = this.view.ignored.find((i) => i.id === id);
    this.set({ ignored: this.view.ignored.filter((i) => i.id !== id) });
    if (!item) return;
    this.host.send(item.text, { turn: null, tone: null, fromIgnored: true });
  }

  dismissIgnored(id: string): void {
    this.set({ ignored: this.view.ignored.filter((i) => i.id !== id) });
  }

  // ---- sending ----

  protected sendVoice(text: string, tone: ToneResult | null, meta: Meta): void {
    const conv = this.host.conversation();
    if (!this.deduper.accept(meta.id, text, this.clock.now())) {
      this.log('send_dropped', { dropped: this.deduper.dropped });
      return;
    }
    const toneSent = this.personalFlag('hear_tone', false) ? tone : null;
    if (!this.host.replying()) {
      const startedAt = Math.round(Date.now() - (this.clock.now() - meta.startedAt));
      const sendNow = () => {
        setSpeechTone(tone?.label ?? null);
        this.times = { kind: 'voice', speechEnd: this.times.speechEnd, finalText: this.times.finalText, stt: this.times.stt };
        this.sendingVoice = true;
        this.host.send(text, { turn: { trusted: meta.trusted, started_at: startedAt }, tone: toneSent, turnId: turnClockId() });
      };
      if (conv && this.host.cloudTaskWorking?.() && text.length <= CLOUD_TASK_TEXT_MAX) this.offerToTask(conv.id, text, sendNow);
      else sendNow();
      return;
    }
    const speaking = this.player?.speaking ?? false;
    const state = speaking ? 'speaking' : 'working';
    const d = decide({ text, origin: 'voice', trusted: meta.trusted, voicePlaying: speaking }, state, conv !== null);
    if (d.action !== 'ignore') this.flash('heard', text, HEARD_MS);
    const turnId = this.host.replyTurnId() || undefined;
    switch (d.action) {
      case 'ignore':
        return;
      case 'stop':
        this.stopSpeaking('user_stop');
        this.log('interject', { kind: 'stop', state });
        if (conv) api.interject(conv.id, 'stop', 'stop', turnId).catch(() => {});
        this.say(answerFor('stop', true, state));
        return;
      case 'interrupt': {
        const merged = mergeInterruption(this.lastIdle, d.text, this.clock.now(), this.korviSpoke);
        this.stopSpeaking('barge_in');
        this.log('interject', { kind: 'interrupt', state });
        const pending = { text: merged ?? d.text, tone, merged: merged !== null };
        this.pending = pending;
        if (conv) {
          this.onItsWay(
            api.interject<{ accepted?: unknown }>(conv.id, 'stop', 'stop', turnId).then(
              (r) => {
                if (merged && r?.accepted === false && this.pending === pending) this.pending = { text: d.text, tone, merged: false };
              },
              () => {},
            ),
          );
        }
        return;
      }
      case 'interject':
        if (!conv) return;
        this.onItsWay(
          api.interject<{ accepted?: unknown }>(conv.id, d.text, 'instruction', turnId).then(
            (r) => {
              const accepted = r?.accepted !== false;
              this.log('interject', { kind: 'instruction', accepted, state });
              if (!accepted) this.queued.push(d.text);
              this.say(answerFor(accepted ? 'instruction' : 'queue', accepted, state));
            },
            () => {
              this.queued.push(d.text);
              this.say(answerFor('queue', false, state));
            },
          ),
        );
        return;
      case 'queue':
        this.queued.push(d.text);
        this.say(answerFor('queue', false, state));
    }
  }

  /** The chat's cloud task hears the turn first; what it answers is said, anything else is sent. */
  private offerToTask(conversationId: string, text: string, sendNow: () => void): void {
    void offerToCloudTask(conversationId, text).then((said) => {
      // Another chat may have opened meanwhile; the turn belongs to this one only.
      if (this.host.conversation()?.id !== conversationId) return;
      if (said === null) return sendNow();
      this.say(said, false);
      this.flash('answer', said, CLOUD_ANSWER_MS);
    });
  }

  /**
   * The ended reply's instructions it never got to: when Talk holds texts for the reply's end they
   * go ahead of them in the one message; otherwise the screen sends them itself (false).
   */
  takeLeftovers(texts: string[]): boolean {
    if (this.queued.length === 0 && this.pending === null) return false;
    this.queued = [...texts, ...this.queued];
    return true;
  }

  /** An interjection on its way: a reply that ends meanwhile waits for its answer before sending. */
  private onItsWay(answered: Promise<void>): void {
    this.interjecting += 1;
    void answered.finally(() => {
      this.interjecting -= 1;
      if (this.interjecting === 0 && this.endWaiting && !this.host.replying()) this.replyEnded();
    });
  }

  /** The reply ended: what was queued or interrupted meanwhile goes as one message. */
  replyEnded(): void {
    this.korviSpoke = false;
    // A refusal still to come would add to the message; it goes once every answer is in.
    this.endWaiting = this.interjecting > 0;
    if (this.endWaiting) return this.afterChange();
    const pending = this.pending;
    const text = joinQueued(this.queued, pending?.text ?? null);
    const mergeLast = pending?.merged === true && this.queued.length === 0;
    this.queued = [];
    this.pending = null;
    if (text) {
      if (mergeLast) this.host.dropRows?.(text);
      setSpeechTone(pending?.tone?.label ?? null);
      this.host.send(text, { turn: null, tone: this.personalFlag('hear_tone', false) ? (pending?.tone ?? null) : null, mergeLast });
    }
    this.afterChange();
  }
}
