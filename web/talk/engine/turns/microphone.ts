// The microphone and the listening socket: opening the capture, following a lost or newly chosen
// microphone, the level meter, and keeping Korvi's own listening connected (or this computer's
// recognition when the user chose it for now).

import { kindText, listeningStatus, MicCapture, pageCaptureDeps, pageKeeper, voiceConnectionTracker, type EngineStatus } from '../../input';
import { micMute, NO_MICROPHONE, outputRoute } from '../../listening';
import { micDevice } from '../../settings';
import { LISTENING_BACK, MAC_CHOSEN_TEXT, MAC_FOR_NOW, MIC_DENIED, MIC_SWITCHED } from '../texts';
import { TalkVoice } from '../speaking/voice';

const WAKE_PRE_ROLL_MS = 4_000;

export abstract class TalkMicrophone extends TalkVoice {
  protected openCapture(): Promise<MicCapture | null> {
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

  protected micLost(): void {
    this.log('mic', { lost: true });
    this.capture?.close();
    this.capture = null;
    this.capturing = null;
    if (!this.state.talk) return;
    this.endTurn();
    void this.openCapture().then((c) => {
      if (c) this.host.notice(MIC_SWITCHED, 8_000);
      else if (!this.view.micBlocked) {
        this.host.notice(NO_MICROPHONE, 8_000);
        this.talkOff();
      }
      this.afterChange();
    });
  }

  protected level(db: number, since: number, prob: number): void {
    const now = this.clock.now();
    this.micLevel.push(db);
    this.watcher?.frame(db, since, prob, this.player?.outputLevelDb() ?? null, now);
    const turn = this.turn;
    if (turn?.kind !== 'own' || turn.committedAt !== null) return;
    turn.meter.push(db, now);
    turn.floor = db < turn.floor ? db : turn.floor + 0.01 * (db - turn.floor);
    const threshold = this.settings().thresholdDb;
    if (threshold !== null ? db > threshold : db > Math.max(-50, turn.floor + 15)) turn.detector.voice(now);
  }

  /** Another microphone was chosen in Settings: the open capture moves to it between turns. */
  protected deviceChosen(): void {
    if (!this.capture || this.turn) return;
    this.capture.close();
    this.capture = null;
    this.capturing = null;
    this.log('mic', { switched: true });
    void this.openCapture();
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
      onBack: () => this.host.notice(LISTENING_BACK, 6_000),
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

  protected async waitForListener(): Promise<void> {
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
}
