// The person's input to the cloud browser, sent one event at a time in order. While one is on its
// way, a wheel burst or a run of typing joins the event queued last when that is of the same kind,
// so the queue stays short and nothing typed ever jumps ahead of a key pressed before it.

import { MAX_SCROLL } from './frames';

export type InputEvent =
  | { t: 'click' | 'dblclick'; x: number; y: number; w: number; h: number; button: 'left' | 'right' }
  | { t: 'scroll'; dx: number; dy: number; x?: number; y?: number; w?: number; h?: number }
  | { t: 'key'; key: string }
  | { t: 'type'; text: string }
  | { t: 'paste'; text: string };

export const MAX_TYPED = 300;
export const MAX_PASTE = 5000;

const clampScroll = (v: number) => Math.min(MAX_SCROLL, Math.max(-MAX_SCROLL, v));

/** The queue with `e` added: joined into the tail when both are scrolls of one picture size or typing that fits. */
export function enqueue(queue: readonly InputEvent[], e: InputEvent): InputEvent[] {
  const tail = queue[queue.length - 1];
  if (tail?.t === 'scroll' && e.t === 'scroll' && tail.w === e.w && tail.h === e.h) {
    const joined = { ...tail, dx: clampScroll(tail.dx + e.dx), dy: clampScroll(tail.dy + e.dy), x: e.x ?? tail.x, y: e.y ?? tail.y };
    return [...queue.slice(0, -1), joined];
  }
  if (tail?.t === 'type' && e.t === 'type' && [...tail.text].length + [...e.text].length <= MAX_TYPED)
    return [...queue.slice(0, -1), { t: 'type', text: tail.text + e.text }];
  return [...queue, e];
}

/** Sends queued events one by one; a failed send is reported and the next one goes anyway. */
export class InputSender {
  private queue: InputEvent[] = [];
  private busy = false;
  private closed = false;

  constructor(
    private readonly send: (e: InputEvent) => Promise<unknown>,
    private readonly failed: (err: unknown) => void,
  ) {}

  push(e: InputEvent): void {
    if (this.closed) return;
    this.queue = enqueue(this.queue, e);
    void this.pump();
  }

  close(): void {
    this.closed = true;
    this.queue = [];
  }

  private async pump(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    while (this.queue.length > 0 && !this.closed) {
      const [next, ...rest] = this.queue;
      this.queue = rest;
      try {
        await this.send(next);
      } catch (err) {
        if (!this.closed) this.failed(err);
      }
    }
    this.busy = false;
  }
}
