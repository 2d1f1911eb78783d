// Talk on the main screen: starting and stopping Talk and the page life around it. The screen hands
// in what it owns (the open chat, the send path, the composer) through `TalkHost`.

import { warmSpeech } from '../../core/streams';
import { track } from '../../core/usage';
import { shouldSpeakLine } from '../../core/voice';
import { recognitionConstructor } from '../input';
import { micMute, outputRoute, talkButtonAction } from '../listening';
import { acceptNotice, micDevice, noticeDue, talkSettings } from '../settings';
import { preloadSoundClassifier, TONE_LOAD_ERROR } from '../tone';
import { registerVoiceTest } from '../panel/voiceTest';
import { sessionLength } from './rules';
import { TalkWatcher } from './turns/watcher';

const WAKE_POLL_MS = 3_000;

export class TalkEngine extends TalkWatcher {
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
    const wake = this.clock.setInterval(() => this.checkWake(), WAKE_POLL_MS);
    const offDevice = micDevice().subscribe(() => this.deviceChosen());
    const onSpeakLine = (e: Event) => {
      const d = (e as CustomEvent).detail as { text?: unknown; answer?: unknown } | null;
      if (typeof d?.text !== 'string' || !d.text.trim()) return;
      // A mail card's answer was just pressed, so its line is said now, even over the announcement
      // still playing; never after "show", which put the mail on screen instead.
      if (typeof d.answer === 'string') {
        if (shouldSpeakLine(d.answer, this.state.voiceReplies)) this.say(d.text, false);
        return;
      }
      this.speakLine(d.text, d.answer === true);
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
    this.endWaiting = false;
  }
}
