// Test kit: a scripted WebSocket; the test plays the server.

import type { WebSocketLike } from './sttSocket';

export class FakeSocket implements WebSocketLike {
  static made: FakeSocket[] = [];
  static reset(): void {
    FakeSocket.made = [];
  }
  static last(): FakeSocket {
    return FakeSocket.made[FakeSocket.made.length - 1];
  }

  binaryType = 'blob';
  readyState = 0;
  sent: (string | ArrayBuffer)[] = [];
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;

  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }

  send(data: string | ArrayBuffer): void {
    if (this.readyState !== 1) throw new Error('not open');
    this.sent.push(data);
  }

  close(): void {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.({});
  }

  /** The server accepts: the socket opens and says it listens. */
  accept(): void {
    this.readyState = 1;
    this.onopen?.({});
    this.say({ type: 'ready' });
  }

  say(msg: unknown): void {
    this.onmessage?.({ data: typeof msg === 'string' ? msg : JSON.stringify(msg) });
  }

  /** The connection fails before or after opening. */
  drop(): void {
    this.onerror?.({});
    this.close();
  }

  texts(): unknown[] {
    return this.sent.filter((m): m is string => typeof m === 'string').map((m) => JSON.parse(m));
  }

  audio(): ArrayBuffer[] {
    return this.sent.filter((m): m is ArrayBuffer => typeof m !== 'string');
  }
}
