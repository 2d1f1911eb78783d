// Talk on the main screen: starting and stopping Talk, one listening turn at a time (Korvi's own
// listening, or the page's recognition as the fallback), hold to talk, turns that start by themselves,
// the watcher that lets the user talk over Korvi, and speaking a streamed reply. The screen hands in
// what it owns (the open chat, the send path, the composer) through `TalkHost`.

import { api } from '../../core/apiTable';
import { PLATFORM } from '../../core/bridge';
import { Notifier } from '../../core/stores';
import { setSpeechTone, warmSpeech, warmTurn } from '../../core/streams';
import { track } from '../../core/usage';
import { announceMode, type ReplySpeech, type VoiceSendFields } from '../../core/voice';
import {
  browserLanguage,
  EndOfTurnDetector,
  HoldGate,
  kindText,
  LearnedPace,
  listeningStatus,
  MicCapture,
  NearSpeechMeter,
  pageCaptureDeps,
  pageClock,
  pageKeeper,
  paceKey,
  recognitionConstructor,
  shortLine,
  transcriptOf,
  UtteranceText,
  VoiceGate,
  voiceConnectionTracker,
  type EngineStatus,
  type EngineStatusKeeper,
  type SpeechRecognitionLike,
  type SttSocket,
  type TalkClock,
} from '../input';
import {
  answerFor,
  decide,
  detectorOptions,
  InterruptWatcher,
  isStopPhrase,
  joinQueued,
  mergeInterruption,
  micMute,
  NO_MICROPHONE,
  outputRoute,
  PlayedTextTracker,
  preRollAllowance,
  talkButtonAction,
  talkReducer,
  TalkStarter,
  TALK_OFF,
  voiceLogger,
  type IdleVoiceTurn,
  type OutputRoute,
  type TalkEvent,
  type TalkState,
} from '../listening';
import { WatcherRecognition } from '../listening/watcherRecognition';
import {
  createSentenceChunker,
  firstAudioReport,
  HoldingFiller,
  isCloudReason,
  loadWaitLine,
  makeSpeechFetch,
  sendFirstAudioReport,
  SpeechPlayer,
  voiceWake,
  WAIT_LINE_FOLDER,
  type TurnTimes,
} from '../replies';
import { acceptNotice, builtInTurnRule, micDevice, noticeDue, startsWithName, talkSettings, turnRule, type TalkSettings } from '../settings';
import { preloadSoundClassifier, TONE_LOAD_ERROR, ToneListener, type ToneResult } from '../tone';
import { registerVoiceTest } from '../panel/voiceTest';
import { appVersionField, holdReleases, holdStarts, relisten, sessionLength, stopReasonWord, turnClockId, TurnDeduper, watchesBargeIn } from './rules';

export interface TalkHost {
  conversation(): { id: string; isPrivate: boolean } | null;
  replying(): boolean;
  replyTurnId(): string;
  send(text: string, voice: VoiceSendFields): void;
  /** Takes rows off the screen (a merged interruption replaces them). */
  dropRows?(merged: string): void;
  draft(): string;
  setDraft(text: string): void;
  focusComposer(): void;
  notice(text: string, ms: number): void;
  personal(): Record<string, unknown> | null;
  userId(): string | null;
  appVersion(): string;
}

export interface IgnoredTurn {
  id: string;
  text: string;
  note: string;
}

export interface TalkView {
  talk: boolean;
  voiceReplies: boolean;
  listening: boolean;
  speaking: boolean;
  held: boolean;
  muted: boolean;
  micBlocked: boolean;
  inputSupport: boolean;
  audioOutput: boolean;
  holdMode: boolean;
  liveText: string;
  waitingForMore: boolean;
  ignored: IgnoredTurn[];
  heard: string;
  answer: string;
  voiceProblem: string;
  voiceName: string;
  noticeOpen: boolean;
}

export const ECHO_NOTE = "Sounded like Korvi's own voice, so it wasn't sent.";
export const PRIVATE_REASON = "A private chat keeps your voice on this computer, so this computer's own recognition is listening.";
export const CONNECTING_REASON = "Korvi's listening is still connecting.";
export const NOT_READY_REASON = "The microphone wasn't ready yet.";
export const NO_RECOGNITION =
  'Voice input is not available in this browser. Use Safari or Chrome and allow microphone access.';
export const MIC_DENIED =
  "Microphone permission was denied. Allow Korvi Control to use the microphone in your desktop's privacy or sound settings, then try again.";
export const SPEECH_DENIED =
  "Speech recognition permission was denied. Allow it for Korvi Control in your desktop's privacy settings, then try again.";

const TURN_TICK_MS = 40;
const BUILT_IN_TICK_MS = 50;
const COMMIT_WAIT_MS = 1_500;
const PRE_ROLL_MS = 1_500;
const WAKE_PRE_ROLL_MS = 4_000;
const HEARD_MS = 6_000;
const IGNORED_KEPT = 5;
const WATCH_TICK_MS = 100;
const WAKE_POLL_MS = 3_000;
const TEST_LINE = 'Hello, this is Korvi. Can you hear me?';
export const MAC_FOR_NOW = "you chose this computer's listening for now";
export const MAC_CHOSEN_TEXT = "Korvi listens with this computer's own recognition for now and answers in text. Switch back any time from the Talk bar.";

interface OwnTurn {
  kind: 'own';
  id: string;
  socket: SttSocket;
  utterance: UtteranceText;
  detector: EndOfTurnDetector;
  meter: NearSpeechMeter;
  gate: HoldGate | VoiceGate | null;
  floor: number;
  committedAt: number | null;
  firstWordAt: number | null;
  automatic: boolean;
  timer: unknown;
  done: boolean;
}

interface BuiltInTurn {
  kind: 'builtin';
  id: string;
  rec: SpeechRecognitionLike;
  detector: EndOfTurnDetector;
  text: string;
  firstWordAt: number | null;
  automatic: boolean;
  timer: unknown;
  done: boolean;
}

type Turn = OwnTurn | BuiltInTurn;

interface Meta {
  id: string;
  trusted: boolean;
  startedAt: number;
  firstWordAt: number;
  mode: string;
  source: 'listener' | 'backup';
}

const flag = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);

export class TalkEngine extends Notifier {
  state: TalkState = TALK_OFF;
  view: TalkView;
  private readonly log: (event: string, detail?: Record<string, unknown>) => void;
  private readonly starter = new TalkStarter();
  private readonly played = new PlayedTextTracker();
  private readonly deduper = new TurnDeduper();
  private readonly tone = new ToneListener();
  private player: SpeechPlayer | null = null;
  private capture: MicCapture | null = null;
  private capturing: Promise<MicCapture | null> | null = null;
  private keeper: EngineStatusKeeper<SttSocket> | null = null;
  private turn: Turn | null = null;
  private turnCount = 0;
  private route: OutputRoute = 'unknown';
  private nextPreRoll = PRE_ROLL_MS;
  private fallbackShown = false;
  private talkStartedAt: number | null = null;
  private relistenTimer: unknown = null;
  private watchTimer: unknown = null;
  private watcher: InterruptWatcher | null = null;
  private watcherRec: WatcherRecognition | null = null;
  private bargeSocket: SttSocket | null = null;
  private bargeFinals: string[] = [];
  private lastIdle: IdleVoiceTurn | null = null;
  private pending: { text: string; tone: ToneResult | null; merged: boolean } | null = null;
  private queued: string[] = [];
  private replySeq = 0;
  private sendingVoice = false;
  private permissionShown = false;
  private lastMode = talkSettings().read().mode;
  private spokenReply = 0;
  private korviSpoke = false;
  private firstSoundAt: number | null = null;
  private times: TurnTimes & { kind?: 'voice' | 'typed'; stt?: 'korvi' | 'built-in' | null } = {};
  private levelListeners = new Set<(db: number) => void>();
  private timers: unknown[] = [];
  private detach: (() => void)[] = [];

  constructor(
    private readonly host: TalkHost,
    private readonly clock: TalkClock = pageClock,
  ) {
    super();
    this.log = voiceLogger({ isPrivate: () => this.host.conversation()?.isPrivate === true });
    this.view = {
      talk: false,
      voiceReplies: false,
      listening: false,
      speaking: false,
      held: false,
      muted: false,
      micBlocked: false,
      inputSupport: recognitionConstructor() !== null,
      audioOutput: typeof AudioContext !== 'undefined',
      holdMode: this.settings().mode === 'hold',
      liveText: '',
      waitingForMore: false,
      ignored: [],
      heard: '',
      answer: '',
      voiceProblem: '',
      voiceName: '',
      noticeOpen: false,
    };
  }

  // ---- page life ----

  attach(): void {
    // The app window's recognition object may arrive after the engine was made.
    this.set({ inputSupport: recognitionConstructor() !== null, audioOutput: typeof AudioContext !== 'undefined' });
    const onDown = (e: KeyboardEvent) => this.keyDown(e);
    const onUp = (e: KeyboardEvent) => this.keyUp(e);
    const onBlur = () => this.release();
    window.addEventListener('keydown', onDown, true);
    window.addEventListener('keyup', onUp, true);
    window.addEventListener('blur', onBlur);
    const offSettings = talkSettings().subscribe(() => {
      const holdMode = this.settings().mode === 'hold';
      if (holdMode === this.view.holdMode && this.settings().mode === this.lastMode) return;
      this.lastMode = this.settings().mode;
      this.set({ holdMode });
      this.putAppState();
      this.afterChange();
    });
    const mute = micMute();
    const offMute = mute.subscribe(() => {
      this.capture?.setMuted(mute.muted);
      this.set({ muted: mute.muted });
    });
    this.watchTimer = this.clock.setInterval(() => this.watchTick(), WATCH_TICK_MS);
    const wake = this.clock.setInterval(() => this.checkWake(), WAKE_POLL_MS);
    const offDevice = micDevice().subscribe(() => this.deviceChosen());
    const onSpeakLine = (e: Event) => {
      const d = (e as CustomEvent).detail as { text?: unknown; answer?: unknown } | null;
      if (typeof d?.text === 'string' && d.text.trim()) this.speakLine(d.text, d.answer === true);
    };
    window.addEventListener('korvi-speak-line', onSpeakLine);
    const unregisterTest = registerVoiceTest(() => this.voiceTest());
    const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    const onDevices = () => void media?.enumerateDevices().then((d) => (this.route = outputRoute(d)), () => {});
    media?.addEventListener?.('devicechange', onDevices);
    this.detach.push(() => media?.removeEventListener?.('devicechange', onDevices));
    this.detach.push(
      unregisterTest,
      () => this.clock.clearInterval(wake),
      offDevice,
      () => window.removeEventListener('korvi-speak-line', onSpeakLine),
      () => window.removeEventListener('keydown', onDown, true),
      () => window.removeEventListener('keyup', onUp, true),
      () => window.removeEventListener('blur', onBlur),
      offSettings,
      offMute,
    );
  }

  dispose(): void {
    this.talkOff();
    this.player?.stop();
    this.keeper?.stop();
    if (this.watchTimer !== null) this.clock.clearInterval(this.watchTimer);
    for (const t of this.timers) this.clock.clearTimeout(t);
    for (const d of this.detach.splice(0)) d();
  }

  onLevel(fn: (db: number) => void): () => void {
    this.levelListeners.add(fn);
    return () => this.levelListeners.delete(fn);
  }

  private set(patch: Partial<TalkView>): void {
    this.view = { ...this.view, ...patch };
    this.changed();
  }

  private settings(): TalkSettings {
    return talkSettings().read();
  }

  private personalFlag(name: string, fallback: boolean): boolean {
    return flag(this.host.personal()?.[name], fallback);
  }

  private later(ms: number, fn: () => void): void {
    const t = this.clock.setTimeout(() => {
      this.timers = this.timers.filter((x) => x !== t);
      fn();
    }, ms);
    this.timers.push(t);
  }

  private flash(field: 'heard' | 'answer', text: string, ms: number): void {
    this.set({ [field]: text });
    this.later(ms, () => {
      if (this.view[field] === text) this.set({ [field]: '' });
    });
  }

  private dispatch(event: TalkEvent): void {
    const before = this.state;
    this.state = talkReducer(before, event);
    if (before.talk === this.state.talk && before.voiceReplies === this.state.voiceReplies) return;
    this.set({ talk: this.state.talk, voiceReplies: this.state.voiceReplies });
    this.talkChanged(before);
  }

  /** Voice session, app state and usage whenever Talk or voice replies turn on or off. */
  private talkChanged(before: TalkState): void {
    const on = this.state.talk || this.state.voiceReplies;
    const wasOn = before.talk || before.voiceReplies;
    if (on !== wasOn) {
      if (!on) voiceWake.clear();
      api.voiceSession<{ why?: unknown; warming?: unknown; state?: unknown; expected_s?: number; started_ago_s?: number }>(on ? 'start' : 'end').then(
        (r) => {
          if (!on || !r) return;
          voiceWake.setCloud(isCloudReason(r.why));
          if (r.warming === true || r.state === 'starting') voiceWake.start(r.expected_s, r.started_ago_s);
        },
        () => {},
      );
    }
    this.putAppState();
    if (before.voiceReplies !== this.state.voiceReplies) {
      track('voice.replies', { on: this.state.voiceReplies });
      if (this.state.voiceReplies && this.view.audioOutput) this.ensurePlayer().warmFixedLines(['One sec, checking.']);
    }
  }

  /** While the voice wakes, the backend says when it is warm (or gave up) and how long it expects. */
  private checkWake(): void {
    if (!voiceWake.waking) return;
    api.voiceWakeState<{ state?: unknown; expected_s?: number; started_ago_s?: number }>().then(
      (r) => {
        if (r?.state === 'warm' || r?.state === 'off') {
          voiceWake.clear();
          this.player?.resetWaitLine();
        } else if (r?.state === 'starting') voiceWake.start(r.expected_s, r.started_ago_s);
      },
      () => {},
    );
  }

  /** Another microphone was chosen in Settings: the open capture moves to it between turns. */
  private deviceChosen(): void {
    if (!this.capture || this.turn) return;
    this.capture.close();
    this.capture = null;
    this.capturing = null;
    this.log('mic', { switched: true });
    void this.openCapture();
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
    if (this.view.voiceProblem) return `Korvi couldn't speak that: ${this.view.voiceProblem}`;
    if (this.firstSoundAt === null) return 'Korvi asked its voice to speak, but no sound started. Check the volume and the output device.';
    const state = player.contextState;
    if (state !== 'running') {
      return `The voice arrived, but this window's audio is ${state === 'suspended' ? 'blocked' : state}. Click anywhere in the window and try again.`;
    }
    return `You should be hearing Korvi now (the sound started after ${((this.firstSoundAt - asked) / 1000).toFixed(1)} s).`;
  }

  /** "Use Mac listening for now" from the Talk bar. */
  useMacForNow(): void {
    voiceConnectionTracker().acceptOffer();
    this.keeper?.stop();
    listeningStatus().set('built-in', MAC_FOR_NOW);
    this.stopSpeaking('voice_replies_off');
    if (this.state.voiceReplies) this.setVoiceReplies(false);
    this.host.notice(MAC_CHOSEN_TEXT, 8_000);
  }

  useKorviAgain(): void {
    voiceConnectionTracker().backToKorvi();
    this.startKeeper();
  }

  private putAppState(): void {
    api
      .putAppState({
        talk_on: this.state.talk,
        talk_mode: this.settings().mode,
        voice_replies: this.state.voiceReplies,
        platform: PLATFORM,
        version: appVersionField(this.host.appVersion()),
      })
      .catch(() => {});
  }

  // ---- Korvi's voice ----

  private ensurePlayer(): SpeechPlayer {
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

  // ---- starting and stopping ----

  /** The mic button (or a hold start with Talk off). */
  async pressTalk(): Promise<void> {
    if (talkButtonAction(this.state.talk, this.view.listening, this.view.speaking) === 'stop') {
      this.talkOff();
      return;
    }
    if (noticeDue()) {
      this.set({ noticeOpen: true });
      return;
    }
    await this.startTalk();
  }

  acceptNotice(): void {
    acceptNotice();
    this.set({ noticeOpen: false });
    void this.startTalk();
  }

  dismissNotice(): void {
    this.set({ noticeOpen: false });
  }

  async startTalk(): Promise<void> {
    this.ensurePlayer().unlock();
    const result = await this.starter.start({
      listDevices: () => navigator.mediaDevices.enumerateDevices(),
      showMessage: (text) => this.host.notice(text, 8_000),
      talkOn: (devices) => {
        this.route = outputRoute(devices);
        this.fallbackShown = false;
        this.talkStartedAt = this.clock.now();
        micMute().setOn(true);
        this.dispatch('talkOn');
        warmSpeech();
        if (this.toneApplies()) {
          this.tone.enabled = true;
          preloadSoundClassifier(() => this.log('tone', { error: TONE_LOAD_ERROR }));
        }
      },
      openMicrophone: async () => {
        const opened = this.openCapture();
        this.startKeeper();
        await Promise.race([opened, new Promise<void>((r) => this.clock.setTimeout(() => r(), 2_500))]);
      },
      waitForListener: () => this.waitForListener(),
      holdMode: () => this.settings().mode === 'hold',
      toneHearing: () => this.toneApplies(),
      openToneStream: async () => {
        this.tone.enabled = true;
        await this.openCapture();
      },
      listen: () => this.beginTurn(),
      openChat: () => this.host.conversation()?.id ?? null,
    });
    if (result === 'no_microphone') this.talkOff();
    this.afterChange();
  }

  private async waitForListener(): Promise<void> {
    const start = this.clock.now();
    const ready = () =>
      this.keeper?.current() != null || this.keeper?.status.engine === 'built-in' || voiceConnectionTracker().macForNow || !this.keeper;
    while (!ready() && this.clock.now() - start < 5_000) await new Promise<void>((r) => this.clock.setTimeout(() => r(), 50));
    const waited = Math.round(this.clock.now() - start);
    if (waited > 300) {
      this.nextPreRoll = WAKE_PRE_ROLL_MS;
      this.log('stt_wait', { waited_ms: waited, ready: this.keeper?.current() != null });
    }
  }

  talkOff(): void {
    const wasOn = this.state.talk;
    this.starter.cancel();
    this.dispatch('talkOff');
    this.endTurn();
    this.set({ held: false, liveText: '', waitingForMore: false });
    this.stopWatcher();
    this.tone.cancel();
    this.tone.enabled = false;
    this.pending = null;
    this.stopSpeaking('talk_off');
    this.capture?.close();
    this.capture = null;
    this.capturing = null;
    micMute().setOn(false);
    if (wasOn && this.talkStartedAt !== null) {
      track('voice.talk_session', sessionLength(this.clock.now() - this.talkStartedAt));
      this.talkStartedAt = null;
    }
    this.clearRelisten();
  }

  /** Stopping an agent run ends Talk, and the reply being spoken no longer counts. */
  agentRunStopped(): void {
    this.spokenReply = -1;
    this.stopSpeaking('user_stop');
    this.talkOff();
  }

  /** Another chat opens: Talk ends and the reply being spoken no longer counts. */
  leaveChat(reason = 'switch_chat'): void {
    this.spokenReply = -1;
    this.stopSpeaking(reason);
    if (this.state.talk || this.state.voiceReplies || this.turn) {
      this.talkOff();
      this.dispatch('leaveChat');
    }
    this.lastIdle = null;
    this.queued = [];
  }

  private toneApplies(): boolean {
    return this.state.talk && this.personalFlag('hear_tone', false) && this.personalFlag('voice_enabled', true);
  }

  // ---- microphone ----

  private openCapture(): Promise<MicCapture | null> {
    if (this.capture) return Promise.resolve(this.capture);
    if (this.capturing) return this.capturing;
    this.capturing = MicCapture.open(pageCaptureDeps(), micDevice().read()).then(
      (capture) => {
        if (!this.state.talk) {
          capture.close();
          return null;
        }
        this.capture = capture;
        capture.setMuted(micMute().muted);
        capture.hooks = {
          onLevel: (db, since, prob) => this.level(db, since, prob),
          onToneLevel: (db) => this.tone.addLevel(db),
          onAudio: (samples, rate) => {
            this.tone.addAudio(samples);
            if (this.bargeSocket) this.bargeSocket.sendAudio(samples, rate);
            else this.watcher?.audio(samples, rate);
          },
          onEnded: () => this.micLost(),
        };
        const s = capture.settings;
        this.log('mic', {
          echo_cancellation: s.echoCancellation,
          noise_suppression: s.noiseSuppression,
          auto_gain: s.autoGainControl,
          sample_rate: s.sampleRate,
          output: this.route,
          sensitivity: this.host.personal()?.interrupt_sensitivity ?? 'normal',
        });
        navigator.mediaDevices?.enumerateDevices().then((d) => (this.route = outputRoute(d)), () => {});
        return capture;
      },
      (err: unknown) => {
        this.capturing = null;
        const name = err instanceof Error ? err.name : '';
        this.log('mic', { error: String(err instanceof Error ? err.message || err.name : err).slice(0, 180) });
        if (name === 'NotAllowedError' || name === 'SecurityError') {
          this.set({ micBlocked: true });
          this.host.notice(MIC_DENIED, 8_000);
          this.talkOff();
        }
        return null;
      },
    );
    return this.capturing;
  }

  private micLost(): void {
    this.log('mic', { lost: true });
    this.capture?.close();
    this.capture = null;
    this.capturing = null;
    if (!this.state.talk) return;
    this.endTurn();
    void this.openCapture().then((c) => {
      if (c) this.host.notice('The microphone was disconnected. Korvi is listening with another microphone now.', 8_000);
      else if (!this.view.micBlocked) {
        this.host.notice(NO_MICROPHONE, 8_000);
        this.talkOff();
      }
      this.afterChange();
    });
  }

  private level(db: number, since: number, prob: number): void {
    const now = this.clock.now();
    for (const l of this.levelListeners) l(db);
    this.watcher?.frame(db, since, prob, this.player?.outputLevelDb() ?? null, now);
    const turn = this.turn;
    if (turn?.kind !== 'own' || turn.committedAt !== null) return;
    turn.meter.push(db, now);
    turn.floor = db < turn.floor ? db : turn.floor + 0.01 * (db - turn.floor);
    const threshold = this.settings().thresholdDb;
    if (threshold !== null ? db > threshold : db > Math.max(-50, turn.floor + 15)) turn.detector.voice(now);
  }

  // ---- the listening socket ----

  startKeeper(): void {
    const conv = this.host.conversation();
    if (!conv || conv.isPrivate) return;
    const tracker = voiceConnectionTracker();
    if (tracker.macForNow) {
      listeningStatus().set('built-in', MAC_FOR_NOW);
      return;
    }
    if (this.keeper) {
      if (!this.keeper.isRunning) void this.keeper.start();
      return;
    }
    this.keeper = pageKeeper({
      hooks: {
        keepWarm: () => this.state.talk,
        onDrop: () => tracker.recordDrop('listener'),
        onRecovered: () => tracker.recordRecovered(),
        onGaveUp: () => tracker.recordGaveUp(),
        onClose: (info) => tracker.recordClose(info),
      },
      isIdle: () => this.turn?.kind !== 'own',
      onBack: () => this.host.notice("Listening with Korvi's own listening again.", 6_000),
      onChange: (status: EngineStatus) => {
        if (status.engine === 'korvi') listeningStatus().set('korvi');
        else if (status.engine === 'built-in') listeningStatus().set('built-in', kindText(status.kind, status.why));
        else listeningStatus().set('unknown');
        this.log('stt', { provider: 'korvi', engine: status.engine, why: status.kind ?? null });
        if (status.kind === 'permission' && !this.permissionShown) {
          this.permissionShown = true;
          this.host.notice(kindText('permission'), 8_000);
        }
      },
    });
    void this.keeper.start();
  }

  // ---- one listening turn ----

  private turnHeardWords(): boolean {
    const t = this.turn;
    if (!t) return false;
    return t.kind === 'own' ? t.utterance.hasWords : t.text.trim() !== '';
  }

  private nextTurnId(): string {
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

  private ownWords(turn: OwnTurn, text: string, final: boolean): void {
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

  private firstWord(turn: Turn, now: number): void {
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

  private ownTick(turn: OwnTurn): void {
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
  private endTurn(): void {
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

  private async finishOwn(turn: OwnTurn): Promise<void> {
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

  private builtInTurn(seed: string, automatic: boolean, reason: string): void {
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
      } else this.host.notice(`Voice input stopped: ${word}.`, 8_000);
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

  private async finishBuiltIn(turn: BuiltInTurn): Promise<void> {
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

  private beginTone(): void {
    if (!this.toneApplies()) return;
    this.tone.enabled = true;
    const begin = (c: MicCapture | null) => c && this.turn && this.tone.begin(c.contextRate);
    if (this.capture) begin(this.capture);
    else void this.openCapture().then(begin);
  }

  /** A finished turn: the echo test and the mode's rule, then the send. */
  private async turnDone(text: string, verdict: { send: boolean; note: string | null }, meta: Meta): Promise<void> {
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

  private ignore(text: string, note: string, mode: string): void {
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

  private sendVoice(text: string, tone: ToneResult | null, meta: Meta): void {
    const conv = this.host.conversation();
    if (!this.deduper.accept(meta.id, text, this.clock.now())) {
      this.log('send_dropped', { dropped: this.deduper.dropped });
      return;
    }
    const toneSent = this.personalFlag('hear_tone', false) ? tone : null;
    if (!this.host.replying()) {
      setSpeechTone(tone?.label ?? null);
      this.times = { kind: 'voice', speechEnd: this.times.speechEnd, finalText: this.times.finalText, stt: this.times.stt };
      this.sendingVoice = true;
      this.host.send(text, { turn: { trusted: meta.trusted, started_at: Math.round(Date.now() - (this.clock.now() - meta.startedAt)) }, tone: toneSent, turnId: turnClockId() });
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
          api.interject<{ accepted?: unknown }>(conv.id, 'stop', 'stop', turnId).then(
            (r) => {
              if (merged && r?.accepted === false && this.pending === pending) this.pending = { text: d.text, tone, merged: false };
            },
            () => {},
          );
        }
        return;
      }
      case 'interject':
        if (!conv) return;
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
        );
        return;
      case 'queue':
        this.queued.push(d.text);
        this.say(answerFor('queue', false, state));
    }
  }

  /** Korvi's short answer: shown, and spoken when voice replies are on. */
  private say(text: string | null, show = true): void {
    if (!text) return;
    if (show) this.flash('answer', text, 5_000);
    if (!this.state.voiceReplies || !this.view.audioOutput) return;
    const player = this.ensurePlayer();
    player.unlock();
    player.beginReply();
    player.enqueue(text);
    player.finish();
  }

  /** The reply ended: what was queued or interrupted meanwhile goes as one message. */
  replyEnded(): void {
    this.korviSpoke = false;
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

  // ---- hold to talk ----

  private keyDown(e: KeyboardEvent): void {
    if (!holdStarts(e, this.settings(), this.view.held)) return;
    e.preventDefault();
    e.stopPropagation();
    void this.hold();
  }

  private keyUp(e: KeyboardEvent): void {
    if (holdReleases(e, this.settings(), this.view.held)) {
      e.preventDefault();
      this.release();
    }
  }

  async hold(): Promise<void> {
    if (this.view.held) return;
    if (!this.state.talk && noticeDue()) {
      this.set({ noticeOpen: true });
      return;
    }
    this.set({ held: true });
    if (!this.state.talk) await this.startTalk();
    if (!this.view.held || !this.state.talk) return;
    this.ensurePlayer().unlock();
    this.stopSpeaking('listening');
    this.beginTurn();
  }

  release(): void {
    if (!this.view.held) return;
    this.set({ held: false });
    const turn = this.turn;
    if (turn?.kind === 'own' && turn.gate instanceof HoldGate) turn.gate.setHeld(false);
    this.commit();
  }

  // ---- turns by themselves, and the barge-in watcher ----

  /** Re-checks what should run after any change of Talk, reply or voice state. */
  afterChange(): void {
    const watch = watchesBargeIn({
      speaking: this.player?.speaking ?? false,
      talk: this.state.talk,
      voiceReplies: this.state.voiceReplies,
      holdMode: this.settings().mode === 'hold',
      recognition: recognitionConstructor() !== null,
      turnOpen: this.turn !== null,
    });
    if (watch && !this.watcher) this.startWatcher();
    else if (!watch && this.watcher) this.stopWatcher();
    const next = relisten({
      holdMode: this.settings().mode === 'hold',
      builtInRecognition: recognitionConstructor() !== null,
      talk: this.state.talk,
      replying: this.host.replying(),
      speaking: this.player?.speaking ?? false,
      turnOpen: this.turn !== null,
      micBlocked: this.view.micBlocked,
    });
    if (!next) {
      this.clearRelisten();
      return;
    }
    if (this.relistenTimer !== null) return;
    this.relistenTimer = this.clock.setTimeout(() => {
      this.relistenTimer = null;
      const again = relisten({
        holdMode: this.settings().mode === 'hold',
        builtInRecognition: recognitionConstructor() !== null,
        talk: this.state.talk,
        replying: this.host.replying(),
        speaking: this.player?.speaking ?? false,
        turnOpen: this.turn !== null,
        micBlocked: this.view.micBlocked,
      });
      if (again) this.beginTurn('', false, again.automatic);
    }, next.delayMs);
  }

  private clearRelisten(): void {
    if (this.relistenTimer !== null) this.clock.clearTimeout(this.relistenTimer);
    this.relistenTimer = null;
  }

  private startWatcher(): void {
    const player = this.player;
    if (!player) return;
    const conv = this.host.conversation();
    const sensitivity = String(this.host.personal()?.interrupt_sensitivity ?? 'normal');
    const echoCancellation = this.capture?.settings.echoCancellation ?? false;
    const log = (event: string, detail: Record<string, unknown>) =>
      this.log(event, { ...detail, streaming: this.bargeSocket !== null, echo_cancellation: echoCancellation });
    const watcher: InterruptWatcher = new InterruptWatcher({
      options: detectorOptions(sensitivity, this.route),
      sensitivity,
      route: this.route,
      echoCancellation,
      audioCapture: conv !== null && !conv.isPrivate && this.keeper?.current() != null,
      korviText: () => player.currentText,
      isEcho: (text, now) => this.played.isEcho(text, now),
      preRollAllowance: (limit) =>
        preRollAllowance(limit, { route: this.route, korviSpeaking: player.speaking, lastPlayedEnd: this.played.lastEnd(), played: this.played.played, now: this.clock.now() }),
      actions: {
        pause: () => player.pause(true),
        resume: () => player.resume(),
        startCapture: (preRoll) => {
          const socket = this.keeper?.current();
          if (!socket || socket.inTurn) return;
          this.bargeSocket = socket;
          this.bargeFinals = [];
          const heard = (partial: string) => [...this.bargeFinals, partial].join(' ').replace(/\s+/g, ' ').trim();
          socket.begin({
            onPartial: (t) => {
              if (this.bargeSocket !== socket) return;
              this.set({ liveText: heard(t) });
              this.watcher?.transcript(heard(t), 'stream', this.clock.now());
            },
            onFinal: (t) => {
              if (this.bargeSocket !== socket) return;
              this.bargeFinals.push(t);
              this.watcher?.transcript(heard(''), 'stream', this.clock.now());
            },
            onError: (kind) => log('interrupt_outcome', { outcome: `listen_error:${kind}` }),
          });
          for (const b of preRoll) socket.sendAudio(b.samples, b.rate);
        },
        stopCapture: () => {
          this.bargeSocket?.discard();
          this.bargeSocket = null;
          this.set({ liveText: '' });
        },
        commit: (text, source) => {
          const carried = source === 'stream' && this.bargeSocket !== null;
          const c = watcher.controller;
          const detail = {
            paused_by_level: c.pausedAt !== null && watcher.detector.lastSpeechStart !== null,
            source,
            words: text,
            input_db: null,
            speech_prob: watcher.detector.lastVoiceProb,
            sensitivity,
            after_ms_of_reply: this.firstSoundAt === null ? null : Math.round(this.clock.now() - this.firstSoundAt),
          };
          this.bargeSocket?.end();
          this.bargeSocket = null;
          this.stopWatcher();
          this.interrupt('voice', detail);
          this.beginTurn(text, carried);
        },
        log,
      },
    });
    this.watcher = watcher;
    const Rec = recognitionConstructor();
    if (Rec) {
      this.watcherRec = new WatcherRecognition(Rec, {
        lang: browserLanguage(),
        clock: this.clock,
        onText: (text) => this.watcher?.transcript(text, 'watcher', this.clock.now()),
        onError: (kind) => this.watcher?.watcherError(kind),
      });
      this.watcherRec.start();
    }
  }

  private stopWatcher(): void {
    const watcher = this.watcher;
    this.watcher = null;
    this.watcherRec?.stop();
    this.watcherRec = null;
    if (!watcher) return;
    if (watcher.state !== 'committed') {
      if (this.bargeSocket) {
        this.bargeSocket.discard();
        this.bargeSocket = null;
        this.set({ liveText: '' });
      }
      if (this.player?.isPaused) this.player.resume();
    }
  }

  private interrupt(how: string, detail: Record<string, unknown>): void {
    this.watcherRec?.stop();
    this.watcherRec = null;
    this.stopSpeaking('barge_in', detail);
    this.log('interrupt', { how, ...detail });
  }

  private watchTick(): void {
    const now = this.clock.now();
    if (this.player) this.played.observe(this.player.audibleText, this.player.speaking, now);
    this.watcher?.tick(now);
  }
}
