// Sends a control's value a moment after the user lets go, so a drag or a run of key presses makes
// one change rather than dozens.

export interface TimerSource {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const pageTimers: TimerSource = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const SEND_DELAY_MS = 250;

export class DelayedSender<T> {
  private pending: { value: T } | null = null;
  private handle: unknown = null;

  constructor(
    private readonly send: (value: T) => void,
    private readonly timers: TimerSource = pageTimers,
    private readonly delay: number = SEND_DELAY_MS,
  ) {}

  /** The value follows the pointer; nothing goes out while the user is still moving it. */
  move(value: T): void {
    this.pending = { value };
    this.cancel();
  }

  /** The user let go: the last value (or the one given) goes out after the delay. */
  release(...value: [] | [T]): void {
    if (value.length) this.pending = { value: value[0] };
    if (!this.pending) return;
    this.cancel();
    this.handle = this.timers.set(() => {
      this.handle = null;
      const next = this.pending;
      this.pending = null;
      if (next) this.send(next.value);
    }, this.delay);
  }

  private cancel(): void {
    if (this.handle === null) return;
    this.timers.clear(this.handle);
    this.handle = null;
  }
}
