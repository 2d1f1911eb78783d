import { describe, expect, it, vi } from 'vitest';
import { FIRST_VIEW, addressShown, lingerLeft, pointOnPicture, statusLine, takeFrame, viewportOf, wheelPixels, type CloudFrame, type ViewState } from './frames';
import { enqueue, InputSender, type InputEvent } from './inputQueue';
import { pollDelay, pollIsOver } from '../poll';
import { MAX_TABS, closeTab, markEnded, openTab, selectTab, shownTab, tabsKey, type TabState } from './tabs';

const ids = (s: TabState, key: string) => s[key].tabs.map((t) => t.id);

describe('cloud browser tabs', () => {
  it('keeps the newest eight tabs of a chat and makes the opened one active', () => {
    let s: TabState = {};
    for (let i = 1; i <= MAX_TABS + 1; i++) s = openTab(s, 'c1', `t${i}`);
    expect(ids(s, 'c1')).toEqual(['t2', 't3', 't4', 't5', 't6', 't7', 't8', 't9']);
    expect(s.c1.active).toBe('t9');
  });

  it('only activates a task that is already a tab', () => {
    const s = openTab(openTab(openTab({}, 'c1', 'a'), 'c1', 'b'), 'c1', 'a');
    expect(ids(s, 'c1')).toEqual(['a', 'b']);
    expect(s.c1.active).toBe('a');
    expect(selectTab(s, 'c1', 'zzz')).toBe(s);
  });

  it('hands the active place to the last remaining tab when the active one closes', () => {
    const s = openTab(openTab(openTab({}, 'c1', 'a'), 'c1', 'b'), 'c1', 'c');
    const activeB = selectTab(s, 'c1', 'b');
    expect(closeTab(activeB, 'c1', 'b').c1).toEqual({ tabs: [{ id: 'a', ended: false }, { id: 'c', ended: false }], active: 'c' });
    expect(closeTab(activeB, 'c1', 'a').c1.active).toBe('b');
    expect(closeTab(closeTab(closeTab(s, 'c1', 'a'), 'c1', 'b'), 'c1', 'c').c1.active).toBeNull();
  });

  it('marks a task ended in every chat and shows the last tab when none is active', () => {
    const s = markEnded(openTab(openTab({}, 'c1', 'x'), '__new__', 'x'), 'x');
    expect(s.c1.tabs[0].ended && s.__new__.tabs[0].ended).toBe(true);
    expect(shownTab({ tabs: [{ id: 'a', ended: false }, { id: 'b', ended: true }], active: null })?.id).toBe('b');
  });

  it.each([
    [{ id: 'c9', is_private: false }, 'c9'],
    [{ id: 'c9', is_private: true }, '__new__'],
    [null, '__new__'],
  ])('keys %j as %s', (conversation, key) => expect(tabsKey(conversation)).toBe(key));
});

const frame = (f: CloudFrame): CloudFrame => ({ running: true, ...f });

describe('cloud browser frames', () => {
  it('drops a frame whose seq is not above the last one and keeps the picture when none comes', () => {
    let s = takeFrame(FIRST_VIEW, frame({ seq: 9, jpeg: 'AAA', action: 'Reading' }), 1000);
    expect(takeFrame(s, frame({ seq: 7, jpeg: 'OLD' }), 2000)).toBe(s);
    expect(takeFrame(s, frame({ seq: 9, jpeg: 'OLD' }), 2000)).toBe(s);
    s = takeFrame(s, frame({ seq: 10, action: 'Clicking' }), 3000);
    expect(s.frame).toMatchObject({ jpeg: 'AAA', action: 'Clicking' });
    expect(s.arrivedAt).toBe(3000);
  });

  it('ends on an answer that says so, keeping the last picture and releasing control', () => {
    const mine = takeFrame(FIRST_VIEW, frame({ seq: 1, jpeg: 'AAA', person: true }), 0);
    expect(mine.mine).toBe(true);
    for (const answer of [{ seq: 2, ended: true }, { seq: 2, running: false }]) {
      const s = takeFrame(mine, answer, 10);
      expect([s.ended, s.mine, s.frame?.jpeg]).toEqual([true, false, 'AAA']);
    }
  });

  it.each([
    ['a person without a reason hands over control', { person: true }, false, true],
    ['a person with a reason leaves control as it was', { person: true, reason: 'Sign in' }, false, false],
    ['a person with a reason keeps the person in control', { person: true, reason: 'Sign in' }, true, true],
    ['no person gives control back', {}, true, false],
  ])('%s', (_name, extra, mineBefore, mineAfter) => {
    const before: ViewState = { ...FIRST_VIEW, seq: 1, mine: mineBefore };
    expect(takeFrame(before, frame({ seq: 2, ...extra }), 0).mine).toBe(mineAfter);
  });

  it('takes only web addresses as the address shown', () => {
    const s = takeFrame(FIRST_VIEW, frame({ seq: 1, url: 'HTTPS://shop.example/cart?x=1' }), 0);
    expect(takeFrame(s, frame({ seq: 2, url: 'javascript:alert(1)' }), 0).url).toBe('HTTPS://shop.example/cart?x=1');
    expect(addressShown('https://shop.example/')).toBe('shop.example');
    expect(addressShown('https://shop.example/cart?x=1')).toBe('shop.example/cart');
    expect(addressShown('x'.repeat(100))).toBe('x'.repeat(80));
  });

  it.each([
    [{ ...FIRST_VIEW, ended: true, frame: frame({}) }, 0, 'The browser session has ended.', false],
    [FIRST_VIEW, 0, 'Waiting for the first picture…', false],
    [{ ...FIRST_VIEW, frame: frame({ person: true }) }, 0, "You're in control", true],
    [{ ...FIRST_VIEW, arrivedAt: 1000, frame: frame({ lingering: true, linger_left: 125 }) }, 3500, 'Korvi is done. The browser stays open for 2:03 so you can look around.', false],
    [{ ...FIRST_VIEW, frame: frame({ person: true, reason: 'Sign in to the shop.' }) }, 0, 'Sign in to the shop.', true],
    [{ ...FIRST_VIEW, frame: frame({ action: 'Reading the menu' }) }, 0, 'Reading the menu', false],
    [{ ...FIRST_VIEW, frame: frame({}) }, 0, 'Korvi is looking at the page.', false],
  ])('status line %#', (state, now, text, asking) => expect(statusLine(state, now)).toEqual({ text, asking }));

  it('never counts the linger below zero', () => {
    expect(lingerLeft({ ...FIRST_VIEW, arrivedAt: 0, frame: frame({ lingering: true, linger_left: 2 }) }, 9000)).toBe(0);
  });
});

describe('the picture area', () => {
  it.each([
    [2000, 900, 2, { width: 1600, height: 900, dpr: 1 }],
    [800, 600, 2, { width: 800, height: 600, dpr: 2 }],
    [700, 150, 4, { width: 700, height: 200, dpr: 2.28 }],
    [100.4, 1300, 0.5, { width: 320, height: 1200, dpr: 1 }],
    [40, 400, 1, null],
  ])('%d by %d at ratio %d reports %j', (w, h, dpr, report) => expect(viewportOf(w, h, dpr)).toEqual(report));

  const box = { left: 100, top: 50, width: 400, height: 250 };
  it.each([
    [300, 175, { width: 1280, height: 800 }, { x: 640, y: 400, w: 1280, h: 800 }],
    [100, 300, { width: 1280, height: 800 }, { x: 0, y: 800, w: 1280, h: 800 }],
    [99, 175, { width: 1280, height: 800 }, null],
    [300, 175, { width: 0, height: 0 }, null],
  ])('pointer at %d,%d maps through the natural size', (x, y, natural, point) => expect(pointOnPicture(x, y, box, natural)).toEqual(point));

  it.each([
    [10, 2, 3000],
    [-3, 1, -120],
    [12.4, 0, 12],
  ])('wheel %d in mode %d scrolls %d', (delta, mode, px) => expect(wheelPixels(delta, mode)).toBe(px));
});

describe('the input queue', () => {
  it('cuts fast typing into pieces of at most 300 characters while a send is on its way', async () => {
    const sent: InputEvent[] = [];
    let release = () => {};
    const sender = new InputSender(
      (e) => {
        sent.push(e);
        return sent.length === 1 ? new Promise<void>((r) => (release = r)) : Promise.resolve();
      },
      () => {},
    );
    for (let i = 0; i < 400; i++) sender.push({ t: 'type', text: 'a' });
    release();
    // The first key goes at once; the rest wait behind it and join into pieces that fit.
    await vi.waitFor(() => expect(sent.map((e) => (e.t === 'type' ? e.text.length : 0))).toEqual([1, 300, 99]));
  });

  it('never moves typing ahead of a key queued before it', () => {
    const q = enqueue(enqueue(enqueue([], { t: 'type', text: 'ab' }), { t: 'key', key: 'Enter' }), { t: 'type', text: 'c' });
    expect(q).toEqual([{ t: 'type', text: 'ab' }, { t: 'key', key: 'Enter' }, { t: 'type', text: 'c' }]);
  });

  it('joins wheel turns of one picture size, clamped, with the newest position', () => {
    const a = { t: 'scroll', dx: 0, dy: 2000, x: 1, y: 1, w: 10, h: 10 } as const;
    const q = enqueue(enqueue([a], { ...a, dy: 2000, x: 5 }), { ...a, w: 20, dy: 1 });
    expect(q).toEqual([{ ...a, dy: 3000, x: 5 }, { ...a, w: 20, dy: 1 }]);
  });

  it('reports a failed send and goes on with the next', async () => {
    const errors: unknown[] = [];
    const sent: string[] = [];
    const sender = new InputSender(async (e) => {
      sent.push(e.t);
      if (e.t === 'key') throw new Error('500: nope');
    }, (err) => errors.push(err));
    sender.push({ t: 'key', key: 'Tab' });
    sender.push({ t: 'paste', text: 'x' });
    await vi.waitFor(() => expect(sent).toEqual(['key', 'paste']));
    expect(errors).toHaveLength(1);
  });
});

describe('browser polls after a failure', () => {
  it('wait longer each time up to a ceiling', () => {
    expect([0, 1, 2, 3, 20].map((n) => pollDelay(250, n))).toEqual([250, 500, 1000, 2000, 10_000]);
  });

  it.each([
    ['404: gone', true],
    ['410: ended', true],
    ['Session expired', true],
    ['500: busy', false],
    ['Load failed', false],
  ])('%s ends the poll: %s', (message, over) => expect(pollIsOver(new Error(message))).toBe(over));
});
