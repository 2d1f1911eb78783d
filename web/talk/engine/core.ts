// The state every part of Talk's engine shares: the view the dock renders, Talk's on/off state, the
// voice session and the app state the backend keeps. Each file of the engine adds one concern on top
// of the one before; what an earlier one needs from a later one is declared here.

import { api } from '../../core/apiTable';
import { PLATFORM } from '../../core/bridge';
import { Notifier } from '../../core/stores';
import { track } from '../../core/usage';
import {
  EndOfTurnDetector,
  HoldGate,
  MicCapture,
  NearSpeechMeter,
  pageClock,
  recognitionConstructor,
  UtteranceText,
  VoiceGate,
  type EngineStatusKeeper,
  type SpeechRecognitionLike,
  type SttSocket,
  type TalkClock,
} from '../input';
import {
  InterruptWatcher,
  PlayedTextTracker,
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
import { isCloudReason, SpeechPlayer, voiceWake, type TurnTimes } from '../replies';
import { talkSettings, type TalkSettings } from '../settings';
import { ToneListener, type ToneResult } from '../tone';
import { appVersionField, TurnDeduper } from './rules';
import type { TalkHost, TalkView } from './host';

export interface OwnTurn {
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

export interface BuiltInTurn {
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

export type Turn = OwnTurn | BuiltInTurn;

export interface Meta {
  id: string;
  trusted: boolean;
  startedAt: number;
  firstWordAt: number;
  mode: string;
  source: 'listener' | 'backup';
}

export const PRE_ROLL_MS = 1_500;
const flag = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);

/** The microphone's latest level, for the dock's waveform. */
class MicLevel extends Notifier {
  db = Number.NEGATIVE_INFINITY;

  push(db: number): void {
    this.db = db;
    this.changed();
  }
}

const WATCH_TICK_MS = 100;

export abstract class TalkCore extends Notifier {
  state: TalkState = TALK_OFF;
  view: TalkView;
  protected readonly log: (event: string, detail?: Record<string, unknown>) => void;
  protected readonly starter = new TalkStarter();
  protected readonly played = new PlayedTextTracker();
  protected readonly deduper = new TurnDeduper();
  protected readonly tone = new ToneListener();
  protected player: SpeechPlayer | null = null;
  protected capture: MicCapture | null = null;
  protected capturing: Promise<MicCapture | null> | null = null;
  protected keeper: EngineStatusKeeper<SttSocket> | null = null;
  protected turn: Turn | null = null;
  protected turnCount = 0;
  protected route: OutputRoute = 'unknown';
  protected nextPreRoll = PRE_ROLL_MS;
  protected fallbackShown = false;
  protected talkStartedAt: number | null = null;
  protected relistenTimer: unknown = null;
  protected watchTimer: unknown = null;

  /**
   * Runs the watch tick while a reply is heard or a barge-in watcher listens; with neither the
   * tick stops itself, so an idle page has no timer waking it ten times a second.
   */
  protected watchWhileBusy(): void {
    if (this.watchTimer === null) this.watchTimer = this.clock.setInterval(() => this.watchTick(), WATCH_TICK_MS);
  }

  protected abstract watchTick(): void;
  protected watcher: InterruptWatcher | null = null;
  protected watcherRec: WatcherRecognition | null = null;
  protected bargeSocket: SttSocket | null = null;
  protected bargeFinals: string[] = [];
  protected lastIdle: IdleVoiceTurn | null = null;
  protected pending: { text: string; tone: ToneResult | null; merged: boolean } | null = null;
  protected queued: string[] = [];
  protected replySeq = 0;
  protected sendingVoice = false;
  protected permissionShown = false;
  protected lastMode = talkSettings().read().mode;
  protected spokenReply = 0;
  protected korviSpoke = false;
  protected firstSoundAt: number | null = null;
  protected times: TurnTimes & { kind?: 'voice' | 'typed'; stt?: 'korvi' | 'built-in' | null } = {};
  protected readonly micLevel = new MicLevel();
  protected timers: unknown[] = [];
  protected detach: (() => void)[] = [];

  constructor(
    protected readonly host: TalkHost,
    protected readonly clock: TalkClock = pageClock,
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

  onLevel(fn: (db: number) => void): () => void {
    return this.micLevel.subscribe(() => fn(this.micLevel.db));
  }

  protected set(patch: Partial<TalkView>): void {
    this.view = { ...this.view, ...patch };
    this.changed();
  }

  protected settings(): TalkSettings {
    return talkSettings().read();
  }

  protected personalFlag(name: string, fallback: boolean): boolean {
    return flag(this.host.personal()?.[name], fallback);
  }

  protected later(ms: number, fn: () => void): void {
    const t = this.clock.setTimeout(() => {
      this.timers = this.timers.filter((x) => x !== t);
      fn();
    }, ms);
    this.timers.push(t);
  }

  protected flash(field: 'heard' | 'answer', text: string, ms: number): void {
    this.set({ [field]: text });
    this.later(ms, () => {
      if (this.view[field] === text) this.set({ [field]: '' });
    });
  }

  protected dispatch(event: TalkEvent): void {
    const before = this.state;
    this.state = talkReducer(before, event);
    if (before.talk === this.state.talk && before.voiceReplies === this.state.voiceReplies) return;
    this.set({ talk: this.state.talk, voiceReplies: this.state.voiceReplies });
    this.talkChanged(before);
  }

  /** Voice session, app state and usage whenever Talk or voice replies turn on or off. */
  protected talkChanged(before: TalkState): void {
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
  protected checkWake(): void {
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

  protected putAppState(): void {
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

  protected toneApplies(): boolean {
    return this.state.talk && this.personalFlag('hear_tone', false) && this.personalFlag('voice_enabled', true);
  }

  // Built by the engine's later files.
  protected abstract ensurePlayer(): SpeechPlayer;
  abstract afterChange(): void;
  protected abstract endTurn(): void;
  protected abstract turnHeardWords(): boolean;
  abstract talkOff(): void;
  protected abstract clearRelisten(): void;
  abstract startTalk(): Promise<void>;
}
