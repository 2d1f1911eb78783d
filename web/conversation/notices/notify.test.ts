import { describe, expect, it } from 'vitest';
import {
  type NoticeBook,
  type NoticeContext,
  type NotificationRecord,
  notificationsOn,
  packTarget,
  parseTime,
  planNotifications,
  returnAction,
  watchApprovals,
} from './notify';

const START = Date.parse('2026-03-01T10:00:00Z');
const at = (ms: number) => new Date(START + ms).toISOString();
const book = (): NoticeBook => ({ seen: new Set(), announced: new Set(), startedAt: START });
const ctx = (over: Partial<NoticeContext> = {}): NoticeContext => ({ on: true, focused: false, openId: 'c1', settings: {}, now: START + 1000, ...over });
const note = (over: Partial<NotificationRecord>): NotificationRecord => ({ id: 'n1', kind: 'task_done', title: 'Done', body: 'Report ready', created_at: at(1), ...over });

describe('notification poll', () => {
  it.each([
    ['a finished task elsewhere', note({ conversation_id: 'c2' }), {}, 1],
    ['the open chat while focused', note({ conversation_id: 'c1' }), { focused: true }, 0],
    ['the open chat while away', note({ conversation_id: 'c1' }), {}, 1],
    ['notifications switched off', note({ conversation_id: 'c2' }), { on: false }, 0],
    ['its kind switched off', note({ conversation_id: 'c2' }), { settings: { notify_reply_finished: false } }, 0],
    ['a kind outside the map', note({ kind: 'odd_new_kind' }), { settings: { notify_reply_finished: false } }, 1],
    ['already read', note({ read: true }), {}, 0],
    ['older than the screen', note({ created_at: at(-6000) }), {}, 0],
    ['just before the screen started', note({ created_at: at(-4000) }), {}, 1],
    ['a quiet entry', note({ data: { quiet: true } }), {}, 0],
    ['a day brief while focused', note({ kind: 'day_brief' }), { focused: true }, 0],
    ['a home alert while focused', note({ kind: 'home_alert' }), { focused: true }, 1],
    ['mail without a banner', note({ kind: 'mail', data: {} }), {}, 0],
    ['mail with a banner', note({ kind: 'mail', data: { banner: true } }), {}, 1],
  ])('%s', (_name, n, over, count) => {
    expect(planNotifications([n], book(), ctx(over)).shows).toHaveLength(count);
  });

  it('gives a brief, alert or mail an empty body and others their body; a click on an alert opens it', () => {
    const alert = note({ id: 'a', kind: 'home_alert', data: { away: 'alert', alert_id: 'al1' } });
    const plan = planNotifications([alert, note({ id: 'b', conversation_id: 'c2' })], book(), ctx());
    expect(plan.shows).toEqual([
      { title: 'Done', body: '', action: { kind: 'home_alert', data: { away: 'alert', alert_id: 'al1' } } },
      { title: 'Done', body: 'Report ready' },
    ]);
  });

  it('shows each notification once and one per approval', () => {
    const b = book();
    const first = [note({ id: 'n1', approval_id: 'ap1', conversation_id: 'c2' }), note({ id: 'n2', approval_id: 'ap1', conversation_id: 'c2' })];
    expect(planNotifications(first, b, ctx()).shows).toHaveLength(1);
    expect(planNotifications(first, b, ctx()).shows).toHaveLength(0);
  });

  it('skips approvals when their notifications are off', () => {
    expect(planNotifications([note({ approval_id: 'ap1' })], book(), ctx({ settings: { notify_approvals: false } })).shows).toEqual([]);
  });

  it('remembers where to go back and notes schedule runs', () => {
    const plan = planNotifications(
      [note({ id: 'n1', conversation_id: 'c2' }), note({ id: 'n2', kind: 'schedule_run', created_at: at(-60_000) })],
      book(),
      ctx(),
    );
    expect(plan.returnTarget).toEqual({ conversationId: 'c2', notificationId: 'n1', at: START + 1000 });
    expect(plan.schedulesChanged).toBe(true);
  });

  it('sends a pack alert to its pack screen', () => {
    const plan = planNotifications([note({ data: { pack: 'trading', screen: 'setup', setup_id: 's9' } })], book(), ctx({ focused: true, openId: null }));
    expect(plan.shows).toHaveLength(1);
    expect(plan.returnTarget?.pack).toEqual({ packId: 'trading', screen: 'trading', params: { view: 'setup', setupId: 's9' } });
  });
});

describe('pack targets', () => {
  it.each([
    [{}, null],
    [{ pack: 'trading', screen: 'chart', symbol: 'BTC', market: 'spot' }, { packId: 'trading', screen: 'trading', params: { view: 'chart', symbol: 'BTC', market: 'spot' } }],
    [{ pack: 'trading', screen: 'chart' }, { packId: 'trading', screen: 'trading', params: { view: 'feed', setupId: undefined } }],
  ])('%j', (data, target) => {
    expect(packTarget(data)).toEqual(target);
  });
});

describe('approval watch', () => {
  const ap = (id: string, task = 't2') => ({ id, task_id: task, expected_effect: 'Send the email to Sam' });
  const chatOf = (task: string | undefined) => (task === 't1' ? 'c1' : task === 't2' ? 'c2' : null);

  it('learns the first list silently, then announces each new approval once', () => {
    const b = { known: null, announced: new Set<string>() };
    const c = { ...ctx(), conversationOfTask: chatOf };
    expect(watchApprovals([ap('a1')], b, c).shows).toEqual([]);
    const next = watchApprovals([ap('a1'), ap('a2'), { id: 'p', action_type: 'user_interrupt' }], b, c);
    expect(next.shows).toEqual([{ title: 'Korvi needs your OK', body: 'Send the email to Sam' }]);
    expect(next.returnTarget).toMatchObject({ conversationId: 'c2' });
    expect(watchApprovals([ap('a2')], b, c).shows).toEqual([]);
  });

  it.each([
    ['for the open chat while focused', ap('a2', 't1'), { focused: true }, 0],
    ['for the open chat while away', ap('a2', 't1'), {}, 1],
    ['already announced by a notification', ap('seen'), {}, 0],
  ])('%s', (_name, approval, over, count) => {
    const b = { known: new Set<string>(), announced: new Set(['seen']) };
    expect(watchApprovals([approval], b, { ...ctx(over), conversationOfTask: chatOf }).shows).toHaveLength(count);
  });

  it('falls back to the summary, then a plain sentence, cut to 180 characters', () => {
    const b = { known: new Set<string>(), announced: new Set<string>() };
    const c = { ...ctx(), conversationOfTask: chatOf };
    const shows = watchApprovals([{ id: 'x', data_summary: 'y'.repeat(300) }, { id: 'z' }], b, c).shows;
    expect(shows.map((s) => s.body)).toEqual(['y'.repeat(180), 'An action is waiting for your approval.']);
  });
});

describe('return target', () => {
  const target = { conversationId: 'c2', notificationId: 'n1', at: START };
  it.each([
    ['9 minutes later opens the chat', target, 9 * 60_000, 'c1', { kind: 'chat', conversationId: 'c2', notificationId: 'n1' }],
    ['11 minutes later does nothing', target, 11 * 60_000, 'c1', null],
    ['the chat already open does nothing', target, 60_000, 'c2', null],
    ['no target', null, 0, 'c1', null],
  ])('%s', (_name, t, after, open, action) => {
    expect(returnAction(t, START + after, open)).toEqual(action);
  });
});

describe('switch and times', () => {
  it.each([
    ['off', false],
    ['on', true],
    [null, true],
    ['OFF', true],
  ])('%s reads as on: %s', (raw, on) => {
    expect(notificationsOn(raw)).toBe(on);
  });

  it('reads a time without a zone mark as UTC', () => {
    expect(parseTime('2026-03-01 10:00:00')).toBe(START);
    expect(parseTime('2026-03-01T11:00:00+01:00')).toBe(START);
  });
});

