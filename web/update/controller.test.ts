import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AUTO_KEY,
  FIRST_LOOK_MS,
  INITIAL_VIEW,
  jitteredInterval,
  NO_WORK,
  UpdateController,
  type UpdateView,
  type WorkRecord,
} from './controller';
import { RESUME_KEY } from './resume';

const READY = { state: 'ready', version: '0.3.1237', notes: 'Fixes', required: false };
const NONE = { state: 'none', version: '', notes: '', required: false };

// A controller over a scripted shell: each check takes the next answer (a value, or an Error to reject).
function setup(opts: { answers?: unknown[]; rand?: number; work?: WorkRecord; install?: () => Promise<unknown> } = {}) {
  const answers = [...(opts.answers ?? [])];
  const views: UpdateView[] = [];
  const check = vi.fn(async () => {
    const a = answers.shift();
    if (a instanceof Error) throw a;
    return a;
  });
  const install = vi.fn(opts.install ?? (() => new Promise(() => {})));
  const host = { work: opts.work ?? NO_WORK };
  const ctl = new UpdateController({
    shell: { check, install },
    store: localStorage,
    work: () => host.work,
    state: () => ({ conversationId: 'c7', draft: 'draft text' }),
    changed: (v) => views.push(v),
    rand: () => opts.rand ?? 0.5,
  });
  return { ctl, check, install, views, host, phase: () => ctl.current().phase };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('automatic looks', () => {
  it('look first after 60 s, then every jittered interval', async () => {
    const t = setup({ answers: [NONE, NONE], rand: 0 });
    t.ctl.start();
    await vi.advanceTimersByTimeAsync(FIRST_LOOK_MS - 1);
    expect(t.check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(jitteredInterval(0) - 1);
    expect(t.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.check).toHaveBeenCalledTimes(2);
  });

  it.each([
    [0, 19_440_000],
    [0.5, 21_600_000],
    [0.999999, 23_759_996],
  ])('with r = %s the interval is %s ms', (r, ms) => {
    expect(jitteredInterval(r)).toBe(ms);
  });

  it('make none while switched off, but a manual check still asks', async () => {
    localStorage.setItem(AUTO_KEY, 'off');
    const t = setup({ answers: [NONE] });
    t.ctl.start();
    await vi.advanceTimersByTimeAsync(jitteredInterval(1) + FIRST_LOOK_MS);
    expect(t.check).not.toHaveBeenCalled();
    await t.ctl.checkNow();
    expect(t.phase()).toBe('uptodate');
  });

  it.each(['on', 'yes', ''])('count the stored value %j as on', async (value) => {
    localStorage.setItem(AUTO_KEY, value);
    const t = setup({ answers: [NONE] });
    t.ctl.start();
    await vi.advanceTimersByTimeAsync(FIRST_LOOK_MS);
    expect(t.check).toHaveBeenCalledTimes(1);
  });

  it('stop with the controller and do not come back', async () => {
    const t = setup();
    t.ctl.start();
    t.ctl.stop();
    await vi.advanceTimersByTimeAsync(10 * FIRST_LOOK_MS);
    expect(t.check).not.toHaveBeenCalled();
  });

  it('change nothing when they find nothing or fail, and stage a ready update', async () => {
    const t = setup({ answers: [NONE, new Error('x'), null, READY], rand: 0 });
    t.ctl.start();
    await vi.advanceTimersByTimeAsync(FIRST_LOOK_MS + 2 * jitteredInterval(0));
    expect(t.check).toHaveBeenCalledTimes(3);
    expect(t.views).toEqual([]);
    await vi.advanceTimersByTimeAsync(jitteredInterval(0));
    expect(t.ctl.current()).toEqual({ ...INITIAL_VIEW, phase: 'ready', version: '0.3.1237', notes: 'Fixes' });
  });
});

describe('manual looks', () => {
  it.each([
    ['none', NONE, 'uptodate'],
    ['updates off in this copy', { ...NONE, state: 'off' }, 'off'],
    ['ready', READY, 'ready'],
    ['a rejection', new Error('null'), 'failed'],
    ['a null reply', null, 'failed'],
  ])('after %s end in %s, through checking', async (_what, answer, phase) => {
    const t = setup({ answers: [answer] });
    await t.ctl.checkNow();
    expect(t.views.map((v) => v.phase)).toEqual(['checking', phase]);
  });

  it('read required only as the boolean true', async () => {
    const t = setup({ answers: [{ ...READY, required: 'true' }] });
    await t.ctl.checkNow();
    expect(t.ctl.current().required).toBe(false);
    const u = setup({ answers: [{ ...READY, required: true }] });
    await u.ctl.checkNow();
    expect(u.ctl.current().required).toBe(true);
  });

  it('never ask again once ready, but show the ready line again', async () => {
    const t = setup({ answers: [READY] });
    await t.ctl.checkNow();
    await t.ctl.checkNow();
    await t.ctl.look(false);
    expect(t.check).toHaveBeenCalledTimes(1);
    expect(t.views.map((v) => v.phase)).toEqual(['checking', 'ready', 'ready']);
  });

  it('do nothing while an automatic look is running', async () => {
    let answer!: (v: unknown) => void;
    const t = setup();
    t.check.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    t.ctl.start();
    await vi.advanceTimersByTimeAsync(FIRST_LOOK_MS);
    await t.ctl.checkNow();
    expect(t.check).toHaveBeenCalledTimes(1);
    expect(t.views).toEqual([]);
    answer(NONE);
  });
});

describe('the restart', () => {
  it.each([
    [{ replying: true, taskRunning: true, talkActive: true, typing: true }, 'Korvi is answering.'],
    [{ replying: false, taskRunning: true, talkActive: true, typing: true }, 'Korvi is working on a task.'],
    [{ replying: false, taskRunning: false, talkActive: true, typing: true }, 'A voice conversation is on.'],
    [{ replying: false, taskRunning: false, talkActive: false, typing: true }, "You're typing a message."],
    [NO_WORK, null],
  ])('is blocked by %j with %j', async (work, line) => {
    const t = setup({ answers: [{ ...READY, required: true }], work });
    await t.ctl.checkNow();
    expect(t.ctl.restartBlockedBy()).toBe(line);
    expect(t.ctl.requiredScreenVisible()).toBe(line === null);
    void t.ctl.restartNow();
    expect(t.install).toHaveBeenCalledTimes(line === null ? 1 : 0);
  });

  it('is not offered before an update is ready', async () => {
    const t = setup({ work: { ...NO_WORK, typing: true } });
    expect(t.ctl.restartBlockedBy()).toBeNull();
    expect(t.ctl.requiredScreenVisible()).toBe(false);
    expect(await t.ctl.restartNow()).toBe(false);
    expect(t.install).not.toHaveBeenCalled();
  });

  it('saves the resume record, then asks the shell to install', async () => {
    vi.setSystemTime(1_800_000_000_000);
    const t = setup({ answers: [READY], install: async () => null });
    await t.ctl.checkNow();
    expect(await t.ctl.restartNow()).toBe(true);
    expect(t.install).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem(RESUME_KEY)!)).toEqual({
      conversationId: 'c7',
      draft: 'draft text',
      at: 1_800_000_000_000,
    });
  });

  it('that fails drops the record, says so and returns to idle, so the next look stages it again', async () => {
    const t = setup({
      answers: [READY, READY],
      install: async () => {
        throw null;
      },
    });
    await t.ctl.checkNow();
    expect(await t.ctl.restartNow()).toBe(false);
    expect(localStorage.getItem(RESUME_KEY)).toBeNull();
    expect(t.ctl.current()).toEqual({ ...INITIAL_VIEW, installFailed: true });
    await t.ctl.look(false);
    expect(t.check).toHaveBeenCalledTimes(2);
    expect(t.phase()).toBe('ready');
  });
});
