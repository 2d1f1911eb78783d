import { afterEach, describe, expect, it, vi } from 'vitest';
import { DelayedSender, type TimerSource } from './delayedSender';
import { colourSends, type ColourReply, type ColourView } from './colourSends';
import type { LightState } from './homeTypes';

// A clock the test moves by hand.
function manualTimers() {
  let now = 0;
  let next = 1;
  const due = new Map<number, { at: number; fn: () => void }>();
  const timers: TimerSource = {
    set: (fn, ms) => {
      due.set(next, { at: now + ms, fn });
      return next++;
    },
    clear: (handle) => void due.delete(handle as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [id, t] of [...due].sort((a, b) => a[1].at - b[1].at))
      if (t.at <= now) {
        due.delete(id);
        t.fn();
      }
  };
  return { timers, advance };
}

describe('DelayedSender', () => {
  it('sends one change with the last position 250 ms after a drag is let go', () => {
    const { timers, advance } = manualTimers();
    const send = vi.fn();
    const sender = new DelayedSender<number>(send, timers);
    for (const v of [10, 20, 30]) {
      sender.move(v);
      advance(400);
    }
    expect(send).not.toHaveBeenCalled();
    sender.release();
    advance(249);
    expect(send).not.toHaveBeenCalled();
    advance(1);
    expect(send.mock.calls).toEqual([[30]]);
    sender.release();
    advance(1000);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('sends only the last of rapid key presses', () => {
    const { timers, advance } = manualTimers();
    const send = vi.fn();
    const sender = new DelayedSender<number>(send, timers);
    for (const v of [1, 2, 3, 4]) {
      sender.release(v);
      advance(100);
    }
    advance(250);
    expect(send.mock.calls).toEqual([[4]]);
  });
});

const state = (hex: string): LightState => ({ on: true, hex });

function deferred() {
  let resolve!: (r: ColourReply) => void;
  const promise = new Promise<ColourReply>((r) => (resolve = r));
  return { promise, resolve };
}

describe('colour changes on their way back', () => {
  afterEach(() => vi.restoreAllMocks());

  function session(replies: ReturnType<typeof deferred>[]) {
    const shown: Partial<ColourView>[] = [];
    const changed = vi.fn();
    const send = vi.fn(() => replies.shift()!.promise);
    const sends = colourSends({ send, current: () => state('#000000'), show: (p) => shown.push(p), changed });
    return { sends, shown, changed, send };
  }

  it('still sends a change released just before the popover closed, without touching the closed popover', async () => {
    const { timers, advance } = manualTimers();
    const reply = deferred();
    const { sends, shown, changed, send } = session([reply]);
    const sender = new DelayedSender<string>((hex) => void sends.send('color', hex), timers);
    sender.release('#ff0000');
    sends.close();
    advance(250);
    expect(send).toHaveBeenCalledWith('color', '#ff0000');
    reply.resolve({ ok: true, said: 'Done.', device: { state: state('#ff0000') } });
    await reply.promise;
    await Promise.resolve();
    expect(shown).toEqual([]);
    expect(changed).toHaveBeenCalledWith(state('#ff0000'));
  });

  it('ignores a reply that arrives after a newer one', async () => {
    const first = deferred();
    const second = deferred();
    const { sends, shown, changed } = session([first, second]);
    const a = sends.send('color', '#111111');
    const b = sends.send('color', '#222222');
    second.resolve({ ok: true, said: 'Second.', device: { state: state('#222222') } });
    await b;
    first.resolve({ ok: true, said: 'First.', device: { state: state('#111111') } });
    await a;
    expect(changed.mock.calls).toEqual([[state('#222222')]]);
    expect(shown.filter((p) => 'said' in p && p.said)).toEqual([{ busy: false, said: 'Second.' }]);
    expect(shown.filter((p) => p.state)).toEqual([{ state: state('#222222') }]);
  });
});
