// The guided tour's state machine: which step is shown, what is said, and what it leaves behind.
// It changes no setting but spoken replies, and only gives those back when it was the one that
// turned them on.

import { Notifier } from '../../core/stores';
import { tourCommand } from './phrases';
import { TOUR_TEXT, type TourSetting, type TourStep, tourSteps } from './steps';

/** What the main screen lends the tour. */
export interface TourHost {
  voiceReplies(): boolean;
  setVoiceReplies(on: boolean): void;
  /** One line through the reply voice; silent while spoken replies are off. */
  speak(text: string): void;
  stopSpeaking(): void;
  openSettingsTab(tab: string): void;
  closeSettings(): void;
  online(): boolean;
  track(props: { outcome: TourOutcome; steps: number; seen: number; voice: boolean }): void;
}

export type TourOutcome = 'finished' | 'quit';

export interface TourState {
  steps: readonly TourStep[];
  index: number;
  paused: boolean;
  phase: 'running' | 'ended';
  askedToContinue: boolean;
}

export class TourController extends Notifier {
  private s: TourState;
  private readonly voiceWasOn: boolean;
  private voiceForTour = false;
  private settingsOpen = false;
  private furthest = 0;
  private done = false;

  constructor(
    private readonly host: TourHost,
    setting: TourSetting,
  ) {
    super();
    this.s = { steps: tourSteps(setting), index: 0, paused: false, phase: 'running', askedToContinue: false };
    this.voiceWasOn = host.voiceReplies();
  }

  get state(): TourState {
    return this.s;
  }

  get finished(): boolean {
    return this.done;
  }

  get step(): TourStep | null {
    return this.s.phase === 'running' ? (this.s.steps[this.s.index] ?? null) : null;
  }

  get progress(): string {
    return this.s.phase === 'ended' ? TOUR_TEXT.finished : TOUR_TEXT.progress(this.s.index + 1, this.s.steps.length);
  }

  get caption(): string {
    if (this.s.phase === 'ended') return TOUR_TEXT.outro;
    return this.step?.say ?? '';
  }

  start(): void {
    if (!this.voiceWasOn && this.host.online()) {
      this.host.setVoiceReplies(true);
      this.voiceForTour = true;
    }
    this.host.speak(TOUR_TEXT.intro);
    this.show();
  }

  next(): void {
    this.host.stopSpeaking();
    this.advance();
    if (this.s.phase === 'ended') this.reachEnd();
    else this.show();
  }

  back(): void {
    this.host.stopSpeaking();
    if (this.s.phase === 'running') this.patch({ index: Math.max(0, this.s.index - 1), paused: false, askedToContinue: false });
    this.show();
  }

  pause(): void {
    if (this.s.phase !== 'running') return;
    this.host.stopSpeaking();
    this.patch({ paused: true });
    this.changed();
  }

  resume(): void {
    if (this.s.phase !== 'running') return;
    this.patch({ paused: false, askedToContinue: false });
    this.show();
  }

  restart(): void {
    if (this.done) return;
    this.patch({ index: 0, phase: 'running', paused: false });
    this.show();
  }

  quit(): void {
    this.host.stopSpeaking();
    this.finish(this.s.phase === 'ended' ? 'finished' : 'quit');
  }

  close(): void {
    this.finish(this.s.phase === 'ended' ? 'finished' : 'quit');
  }

  /** The user asked something else: the tour waits while it is answered. */
  pauseForQuestion(): void {
    this.host.stopSpeaking();
    this.patch({ paused: true, askedToContinue: false });
    this.changed();
  }

  /** After the answer, once: "Want to keep going?" */
  askToContinue(): void {
    if (this.done || !this.s.paused || this.s.askedToContinue) return;
    this.patch({ askedToContinue: true });
    this.host.speak(TOUR_TEXT.keepGoing);
    this.changed();
  }

  /** True when the text was a tour command and was carried out. */
  handleUtterance(text: string): boolean {
    if (this.done) return false;
    const command = tourCommand(text, this.s.paused);
    if (command === null) return false;
    if (command === 'stop') this.quit();
    else if (command === 'next') {
      if (this.s.phase === 'ended') this.quit();
      else this.next();
    } else if (command === 'back') this.back();
    else if (command === 'pause') this.pause();
    else this.resume();
    return true;
  }

  private patch(p: Partial<TourState>): void {
    this.s = { ...this.s, ...p };
  }

  private advance(): void {
    if (this.s.phase !== 'running') return;
    if (this.s.index >= this.s.steps.length - 1) this.patch({ phase: 'ended', paused: false });
    else this.patch({ index: this.s.index + 1, paused: false, askedToContinue: false });
  }

  private show(): void {
    const step = this.step;
    if (step?.tab) {
      this.host.openSettingsTab(step.tab);
      this.settingsOpen = true;
    } else if (this.settingsOpen) {
      this.host.closeSettings();
      this.settingsOpen = false;
    }
    if (step) {
      this.furthest = Math.max(this.furthest, this.s.index + 1);
      this.host.speak(step.say);
    }
    this.changed();
  }

  private closeOwnSettings(): void {
    if (!this.settingsOpen) return;
    this.host.closeSettings();
    this.settingsOpen = false;
  }

  private reachEnd(): void {
    if (this.done) return;
    this.closeOwnSettings();
    this.host.speak(TOUR_TEXT.outro);
    this.changed();
  }

  private finish(outcome: TourOutcome): void {
    if (this.done) return;
    this.done = true;
    this.host.stopSpeaking();
    this.closeOwnSettings();
    if (this.voiceForTour && this.host.voiceReplies()) this.host.setVoiceReplies(false);
    this.host.track({ outcome, steps: this.s.steps.length, seen: this.furthest, voice: this.voiceForTour || this.voiceWasOn });
    this.patch({ phase: 'ended' });
    this.changed();
  }
}
