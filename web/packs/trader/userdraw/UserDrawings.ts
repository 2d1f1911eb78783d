// The user's drawings of the chart's current symbol and market, and their saving: every edit is
// saved a short while after the last one, under the key it was made for. A list that only comes
// from switching symbols or from loading is never written back, and after a failed load nothing is
// saved, so a stored list is never replaced by an empty one the user did not make. What the user
// draws while the stored list is still on its way is kept: it joins the stored list when that
// arrives (a new plan box replacing the stored one) and is then saved with it.

import type { Market } from '../client/TraderApiClient';
import type { UserRecord } from './records';

export interface DrawingKey {
  symbol: string;
  market: Market;
}

type Save = (key: DrawingKey, list: UserRecord[]) => Promise<unknown>;
type Load = (key: DrawingKey) => Promise<UserRecord[]>;

export const SAVE_DELAY_MS = 400;

const sameKey = (a: DrawingKey | null, b: DrawingKey | null) => a !== null && b !== null && a.symbol === b.symbol && a.market === b.market;

/** The stored list with what the user drew before it arrived; one plan box per symbol, the newer one. */
function joinEarly(stored: readonly UserRecord[], early: readonly UserRecord[]): UserRecord[] {
  const newBox = early.some((r) => r.kind === 'position');
  const kept = stored.filter((r) => !(newBox && r.kind === 'position') && !early.some((e) => e.id === r.id));
  return [...kept, ...early];
}

export class UserDrawings {
  private key: DrawingKey | null = null;
  private current: UserRecord[] = [];
  /** Saving is allowed only once the key's stored list has been read. */
  private state: 'idle' | 'loading' | 'loaded' | 'failed' = 'idle';
  private pending: { key: DrawingKey; list: UserRecord[]; timer: ReturnType<typeof setTimeout> } | null = null;
  private listeners: (() => void)[] = [];
  /** The user's list while the stored one is still loading. */
  private early: UserRecord[] | null = null;

  constructor(
    private readonly load: Load,
    private readonly save: Save,
    private readonly delayMs = SAVE_DELAY_MS,
  ) {}

  get list(): readonly UserRecord[] {
    return this.current;
  }

  get loadFailed(): boolean {
    return this.state === 'failed';
  }

  subscribe(listener: () => void): () => void {
    this.listeners.push(listener);
    return () => {
      this.listeners = this.listeners.filter((l) => l !== listener);
    };
  }

  private changed(): void {
    for (const l of this.listeners) l();
  }

  /** Shows another symbol's drawings; a save still waiting for the old one goes out under its own key. */
  switchTo(key: DrawingKey): Promise<void> {
    if (sameKey(this.key, key)) return Promise.resolve();
    this.flush();
    this.key = key;
    this.current = [];
    this.state = 'loading';
    this.changed();
    this.early = null;
    return this.load(key).then(
      (list) => {
        if (!sameKey(this.key, key)) return;
        const stored = Array.isArray(list) ? list : [];
        const early = this.early;
        this.early = null;
        this.state = 'loaded';
        if (early) {
          this.edit(joinEarly(stored, early));
          return;
        }
        this.current = stored;
        this.changed();
      },
      () => {
        if (!sameKey(this.key, key)) return;
        this.state = 'failed';
        this.changed();
      },
    );
  }

  /** The user's change: shown at once, saved after the delay. */
  edit(list: UserRecord[]): void {
    this.current = list;
    if (this.state === 'loading') this.early = list;
    this.changed();
    if (this.state !== 'loaded' || !this.key) return;
    const key = this.key;
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = { key, list, timer: setTimeout(() => this.flush(), this.delayMs) };
  }

  /** Sends a waiting save now. */
  flush(): void {
    const p = this.pending;
    if (!p) return;
    clearTimeout(p.timer);
    this.pending = null;
    this.save(p.key, p.list).catch(() => {});
  }

  dispose(): void {
    this.flush();
    this.listeners = [];
  }
}
