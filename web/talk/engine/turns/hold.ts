// Hold to talk: the held key starts a turn (and Talk, when it is off); letting go sends it.

import { HoldGate } from '../../input';
import { noticeDue } from '../../settings';
import { holdReleases, holdStarts } from '../rules';
import { TalkTurns } from './turn';

export abstract class TalkHold extends TalkTurns {
  protected keyDown(e: KeyboardEvent): void {
    if (!holdStarts(e, this.settings(), this.view.held)) return;
    e.preventDefault();
    e.stopPropagation();
    void this.hold();
  }

  protected keyUp(e: KeyboardEvent): void {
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
}
