// Turns that start by themselves, and the watcher that lets the user talk over Korvi while it speaks.

import { browserLanguage, recognitionConstructor } from '../../input';
import { detectorOptions, InterruptWatcher, preRollAllowance } from '../../listening';
import { WatcherRecognition } from '../../listening/watcherRecognition';
import { relisten, watchesBargeIn, type RelistenFacts } from '../rules';
import { TalkHold } from './hold';

export abstract class TalkWatcher extends TalkHold {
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
    const next = relisten(this.relistenFacts());
    if (!next) {
      this.clearRelisten();
      return;
    }
    if (this.relistenTimer !== null) return;
    this.relistenTimer = this.clock.setTimeout(() => {
      this.relistenTimer = null;
      const again = relisten(this.relistenFacts());
      if (again) this.beginTurn('', false, again.automatic);
    }, next.delayMs);
  }

  private relistenFacts(): RelistenFacts {
    return {
      holdMode: this.settings().mode === 'hold',
      builtInRecognition: recognitionConstructor() !== null,
      talk: this.state.talk,
      replying: this.host.replying(),
      speaking: this.player?.speaking ?? false,
      turnOpen: this.turn !== null,
      micBlocked: this.view.micBlocked,
    };
  }

  protected clearRelisten(): void {
    if (this.relistenTimer !== null) this.clock.clearTimeout(this.relistenTimer);
    this.relistenTimer = null;
  }

  protected startWatcher(): void {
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
    this.watchWhileBusy();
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

  protected stopWatcher(): void {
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

  protected interrupt(how: string, detail: Record<string, unknown>): void {
    this.watcherRec?.stop();
    this.watcherRec = null;
    this.stopSpeaking('barge_in', detail);
    this.log('interrupt', { how, ...detail });
  }

  protected watchTick(): void {
    const now = this.clock.now();
    if (this.player) this.played.observe(this.player.audibleText, this.player.speaking, now);
    this.watcher?.tick(now);
    if (!this.watcher && !this.player?.speaking && this.watchTimer !== null) {
      this.clock.clearInterval(this.watchTimer);
      this.watchTimer = null;
    }
  }
}
