import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeClock, type FakeClock } from '../fakeClock.testkit';
import { EngineStatusKeeper, type KeptSocket, type SttStatusReply } from './keeper';
import { kindText, type EngineStatus } from './status';
import type { SttError } from './sttSocket';

class StubSocket implements KeptSocket {
  usable = true;
  gaveUp = false;
  lastError: SttError | null = null;
  closed = false;
  constructor(private readonly ok: boolean | Promise<boolean>) {}
  connect() {
    if (this.ok === false) this.lastError = { kind: 'timeout', message: 'slow' };
    return Promise.resolve(this.ok);
  }
  close() {
    this.closed = true;
  }
}

let clock: FakeClock;
let status: SttStatusReply | Error;
let connects: boolean[];
let made: StubSocket[];
let changes: EngineStatus[];
let idle: boolean;
let onBack: ReturnType<typeof vi.fn<() => void>>;

function keeper() {
  return new EngineStatusKeeper<StubSocket>({
    clock,
    checkStatus: () => (status instanceof Error ? Promise.reject(status) : Promise.resolve(status)),
    createSocket: () => {
      const s = new StubSocket(connects.length > 1 ? connects.shift()! : connects[0]);
      made.push(s);
      return s;
    },
    onChange: (s) => changes.push(s),
    onBack,
    isIdle: () => idle,
  });
}

beforeEach(() => {
  clock = fakeClock();
  status = { available: true };
  connects = [true];
  made = [];
  changes = [];
  idle = true;
  onBack = vi.fn<() => void>();
});

describe('keeping a listening socket', () => {
  it.each([
    ['the status check fails', new Error('down'), [true], 'status_failed', 5_000],
    ['the server has no listening', { available: false, reason: 'No key.' }, [true], 'unavailable_server', 60_000],
    ['the socket times out', { available: true }, [false], 'timeout', 5_000],
  ])('when %s it shows built-in (%s) and retries after the right wait', async (_n, reply, conn, kind, retryMs) => {
    status = reply as SttStatusReply | Error;
    connects = conn as boolean[];
    const k = keeper();
    expect((await k.start()).kind).toBe(kind);
    status = { available: true };
    connects = [true];
    await clock.advance(retryMs - 1);
    expect(k.status.engine).toBe('built-in');
    await clock.advance(1);
    expect(k.status.engine).toBe('korvi');
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('uses the server reason for an unavailable server', async () => {
    status = { available: false, reason: 'Speech to text is switched off.' };
    const s = await keeper().start();
    expect(kindText(s.kind!, s.why)).toBe('Speech to text is switched off.');
  });

  it('after reconnects gave up, says the listening could not be reached, not that 15 minutes passed', async () => {
    const k = keeper();
    await k.start();
    made[0].usable = false;
    made[0].gaveUp = true;
    await clock.advance(2_000);
    expect(k.status).toMatchObject({ engine: 'built-in', kind: 'gave_up' });
    expect(kindText(k.status.kind!)).toBe("Korvi's listening couldn't be reached.");
    expect(k.current()).toBeNull();
  });

  it('reports the server-ended session as expired', async () => {
    const k = keeper();
    await k.start();
    made[0].usable = false;
    made[0].lastError = { kind: 'expired', message: '' };
    await clock.advance(2_000);
    expect(kindText(k.status.kind!)).toBe('The listening session ended after 15 minutes.');
  });

  it('renews after 12 minutes, swapping sockets only between turns', async () => {
    const k = keeper();
    await k.start();
    idle = false;
    await clock.advance(720_000);
    expect(made).toHaveLength(2);
    expect(k.current()).toBe(made[0]);
    await clock.advance(900);
    expect(k.current()).toBe(made[0]);
    idle = true;
    await clock.advance(300);
    expect(k.current()).toBe(made[1]);
    expect(made[0].closed).toBe(true);
  });

  it('tries the renewal again in 30 s when no new socket connects', async () => {
    const k = keeper();
    await k.start();
    connects = [false];
    await clock.advance(720_000);
    connects = [true];
    await clock.advance(29_999);
    expect(made).toHaveLength(2);
    await clock.advance(1);
    expect(made).toHaveLength(3);
    expect(k.current()).toBe(made[2]);
  });

  it('stop closes the socket and goes back to connecting; a late connect is closed', async () => {
    let finish: (ok: boolean) => void = () => {};
    connects = [true];
    const k = keeper();
    const late = new Promise<boolean>((r) => (finish = r));
    connects = [late as unknown as boolean];
    const started = k.start();
    await clock.advance(0);
    k.stop();
    finish(true);
    await started;
    expect(made[0].closed).toBe(true);
    expect(k.status.engine).toBe('connecting');
    expect(k.current()).toBeNull();
  });
});
