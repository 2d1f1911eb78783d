import { afterEach, describe, expect, it, vi } from 'vitest';
import { approvalRows, localizeTimestamps, readableValue } from './approval';
import { mergeLiveCards, type CardMessage } from './cards';
import { failedReplyText, newNotifications, nextPrompt, replyMetaParts } from './chat';
import { anyConnecting, connectorStatusLine } from './connectors';
import { fileMetaLine, fileUrl, groupFilesByProject } from './files';
import { latestThrottle } from './throttle';

const local = (iso: string) => new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(iso));

describe('timestamps and readable values', () => {
  it.each([
    ['2025-03-04 17:05 UTC', local('2025-03-04T17:05:00Z')],
    ['at 2025-03-04T17:05:30.250Z sharp', `at ${local('2025-03-04T17:05:30.250Z')} sharp`],
    ['2025-03-04 17:05 +0130', local('2025-03-04T17:05:00+01:30')],
    ['2025-03-04T17:05-05:00', local('2025-03-04T17:05:00-05:00')],
    ['2025-03-04 17:05', '2025-03-04 17:05'],
    ['2025-13-45 17:05 GMT', '2025-13-45 17:05 GMT'],
  ])('%s', (text, expected) => {
    expect(localizeTimestamps(text)).toBe(expected);
  });

  it.each([
    [null, ''],
    ['', ''],
    [['a', 2, null], 'a, 2, '],
    [{ a: [1, 2], b: 'x' }, '{ "a": [ 1, 2 ], "b": "x" }'],
    [false, 'false'],
  ])('readable %j is %j', (value, text) => {
    expect(readableValue(value)).toBe(text);
  });
});

describe('approval rows', () => {
  it.each([
    [
      'details skip internal keys and localise values',
      { payload: { details: { _internal: 'x', send_at: '2025-03-04 17:05 UTC' } }, reversible: true },
      [['Send at', local('2025-03-04T17:05:00Z')], ['Can be undone', 'Yes']],
    ],
    [
      'known labels, the asks words and empty values',
      { payload: { details: { asks: 'always', subject: '', to: ['a@x', 'b@x'] } }, target_system: 'Mail' },
      [['Approval', 'Asks every time (no “always allow”)'], ['To', 'a@x, b@x'], ['Where', 'Mail'], ['Can be undone', 'No']],
    ],
    [
      'a pending computer action',
      { payload: { pending_action: { name: 'computer_click_element', arguments: { text: 'OK', app_name: 'Notes' } } } },
      [['Action', 'click element'], ['Target', 'OK'], ['Can be undone', 'No']],
    ],
    [
      'a saved file',
      { payload: { operation: 'register_artifact', name: 'plan.md', url: 'https://x.test' }, reversible: true },
      [['File name', 'plan.md'], ['Saved to', 'Korvi files (this computer)'], ['Address', 'https://x.test'], ['Can be undone', 'Yes']],
    ],
  ])('%s', (_name, request, rows) => {
    expect(approvalRows(request)).toEqual(rows);
  });
});

describe('latest-value throttle', () => {
  afterEach(() => vi.useRealTimers());

  it('applies the first push at once and only the newest after the interval', () => {
    vi.useFakeTimers();
    const applied: number[] = [];
    const t = latestThrottle((v: number) => applied.push(v), 50);
    t.push(1);
    vi.advanceTimersByTime(10);
    t.push(2);
    vi.advanceTimersByTime(10);
    t.push(3);
    expect(applied).toEqual([1]);
    vi.advanceTimersByTime(30);
    expect(applied).toEqual([1, 3]);
    t.push(4);
    t.flush();
    t.push(5);
    t.cancel();
    vi.advanceTimersByTime(100);
    expect(applied).toEqual([1, 3, 4]);
  });
});

describe('merging live cards', () => {
  const progress = { type: 'task_progress', task_id: 7 };
  it.each([
    ['keeps a live card the reload lacks', [{ id: 1, cards: [progress] }], [{ id: 1, cards: [] }], [{ id: 1, cards: [progress] }]],
    ['does not double a card the reload has', [{ id: 1, cards: [progress] }], [{ id: 1, cards: [{ ...progress, state: 'done' }] }], [{ id: 1, cards: [{ ...progress, state: 'done' }] }]],
    ['drops cards that are not live', [{ id: 1, cards: [{ type: 'weather', task_id: 1 }] }], [{ id: 1 }], [{ id: 1 }]],
    ['takes unknown messages as loaded', [], [{ id: 2, cards: [progress] }], [{ id: 2, cards: [progress] }]],
  ] as [string, CardMessage[], CardMessage[], CardMessage[]][])('%s', (_name, current, loaded, merged) => {
    expect(mergeLiveCards(current, loaded)).toEqual(merged);
  });
});

describe('chat rules', () => {
  it('announces unread, unhandled notifications from at most 5 s before watching', () => {
    const start = Date.parse('2026-01-01T10:00:00Z');
    const items = [
      { id: 'a', created_at: '2026-01-01T09:59:56Z' },
      { id: 'b', created_at: '2026-01-01T09:59:54Z' },
      { id: 'c', created_at: start / 1000 + 60, read: true },
      { id: 'd', created_at: start / 1000 + 60 },
      { id: 'e', created_at: start + 1 },
      { id: 'f' },
    ];
    expect(newNotifications(items, new Set(['e']), start).map((i) => i.id)).toEqual(['a', 'd']);
  });

  it("reads the backend's zoneless times as UTC wherever the user is", () => {
    const zone = process.env.TZ;
    process.env.TZ = 'Asia/Tokyo';
    try {
      const start = Date.parse('2026-01-01T10:00:00Z');
      const items = [{ id: 'a', created_at: '2026-01-01 09:59:58' }, { id: 'b', created_at: '2026-01-01T09:59:00' }];
      expect(newNotifications(items, new Set(), start).map((i) => i.id)).toEqual(['a']);
    } finally {
      process.env.TZ = zone;
    }
  });

  it.each([
    ['502: upstream timed out ', "**That reply didn't go through.** upstream timed out"],
    [new Error('409: '), "**That reply didn't go through.** Korvi couldn't complete that reply."],
    [null, "**That reply didn't go through.** Korvi couldn't complete that reply."],
  ])('failed reply for %j', (error, head) => {
    expect(failedReplyText(error)).toBe(`${head}\n\nYour message is back in the box below, so you can send it again.`);
  });

  it.each([
    [{ online: false, blocked: false, waiting: { usage: true } }, null],
    [{ online: true, blocked: true, waiting: { usage: true } }, null],
    [{ online: true, blocked: false, waiting: { location: true, sync: true } }, 'sync'],
    [{ online: true, blocked: false, waiting: {} }, null],
  ])('next prompt %j is %s', (state, prompt) => {
    expect(nextPrompt(state)).toBe(prompt);
  });

  it('lists the meta parts that are present', () => {
    expect(replyMetaParts({ provider: 'acme', model: 'm-1' }, (p) => p.toUpperCase())).toEqual(['Korvi', 'ACME', 'm-1']);
  });
});

describe('connector status line', () => {
  it.each([
    [{ name: 'Git', status: 'connected', mcp: { tools: 1 } }, 'Connected (1 tool)', 'muted', null],
    [{ name: 'Git', status: 'connected', mcp: { tools: 3 } }, 'Connected (3 tools)', 'muted', null],
    [{ name: 'Git', status: 'connected', detail: 'No Git server behind it.', mcp: { tools: null } }, 'No Git server behind it.', 'muted', null],
    [{ name: 'Git', status: 'connected', mcp: { tools: null } }, 'Connected', 'muted', null],
    [{ name: 'Git', status: 'connecting', mcp: { auth_url: 'https://x' } }, 'Waiting for you to sign in in the browser…', 'muted', 'reopen'],
    [{ name: 'Git', status: 'connecting' }, 'Connecting to Git…', 'muted', null],
    [{ name: 'Git', status: 'error' }, "Git didn't connect. Try again.", 'bad', 'connect'],
    [{ name: 'Git', status: 'off', detail: 'Token expired' }, 'Token expired', 'muted', 'Try again'],
    [{ name: 'Git', status: 'off' }, '', 'muted', 'Connect Git'],
  ])('%j', (connector, line, tone, button) => {
    const s = connectorStatusLine(connector);
    expect([s.line, s.tone]).toEqual([line, tone]);
    expect(s.button === null ? null : button === 'reopen' || button === 'connect' ? s.button.action : s.button.label).toBe(button);
  });

  it.each([
    [undefined, false],
    [{ mcp: [{ name: 'a', status: 'needs_sign_in' }] }, true],
    [{ api: [{ name: 'b', status: 'connecting' }] }, false],
    [{ api: [{ name: 'b', status: 'connecting', mcp: {} }] }, true],
  ])('any connecting in %j: %s', (list, yes) => {
    expect(anyConnecting(list)).toBe(yes);
  });
});

describe('files browser', () => {
  const files = [
    { project_id: 3, project_name: 'Zeta' },
    { project_id: 1, project_is_general: true },
    { project_id: 2, project_name: 'Alpha' },
    { project_id: 4 },
    { project_id: 2, project_name: 'Alpha' },
  ];
  it('groups by project, sorted by name with everyday chats last', () => {
    expect(groupFilesByProject(files, true).map((g) => [g.name, g.files.length])).toEqual([
      ['Alpha', 2],
      ['Other', 1],
      ['Zeta', 1],
      ['Everyday chats', 1],
    ]);
    expect(groupFilesByProject(files, false)).toEqual([{ name: null, files }]);
    expect(groupFilesByProject([], false)).toEqual([]);
  });

  it('encodes each path segment of the address once', () => {
    expect(fileUrl({ url_base: '/v1/files/', storage_key: 'a b/c#d%20.pdf' }, 'http://127.0.0.1:8000')).toBe(
      'http://127.0.0.1:8000/v1/files/a%20b/c%23d%2520.pdf',
    );
  });

  it('joins size, date and chat title', () => {
    expect(fileMetaLine({ size: 2048, created_at: '2025-03-04T12:00:00Z', conversation_title: 'Plans' })).toBe('2.0 KB · Mar 4 · in “Plans”');
    expect(fileMetaLine({ size: 12 })).toBe('12 B');
  });
});
