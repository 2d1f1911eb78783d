import { describe, expect, it } from 'vitest';
import { type ChatRows, type RowEffect, type RowEvent, STOPPED_TEXT, initialRows, stepRows } from './chatRows';
import type { ChatMessage } from '../types';

const AT = 1_700_000_000_000;
const earlier: ChatMessage = { id: 'm1', role: 'assistant', content: 'Hello' };

function run(events: RowEvent[], from: ChatRows = { ...initialRows('c1'), messages: [earlier] }) {
  let state = from;
  const effects: RowEffect[] = [];
  for (const ev of events) {
    const step = stepRows(state, ev);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects, ids: state.messages.map((m) => m.id), last: state.messages[state.messages.length - 1] };
}

const start: RowEvent = { type: 'start', at: AT, conversationId: 'c1', text: 'Hi there', attachmentIds: ['f1'], userRow: true };
const final: ChatMessage = { id: 'msg_9', role: 'assistant', content: 'Full answer', interjections_left: [], created_task_ids: [] };

describe('a reply, outcome by outcome', () => {
  it.each<[string, RowEvent[], (r: ReturnType<typeof run>) => void]>([
    [
      'success: the streaming row becomes the stored reply and the user row waits for the reload',
      [start, { type: 'text', text: 'Full' }, { type: 'done', message: final }],
      ({ state, ids, effects }) => {
        expect(ids).toEqual(['m1', `pending-${AT}`, 'msg_9']);
        expect(state.reply).toBeNull();
        expect(effects).toEqual([]);
      },
    ],
    [
      'success with research: the steps ride on the final message, marked finished',
      [start, { type: 'step', step: { type: 'research_step', step: 's1', label: 'Looking', done: 1, of: 3 }, at: AT + 5 }, { type: 'done', message: final }],
      ({ last }) => {
        expect(last.research).toMatchObject({ running: false, startedAt: AT + 5, events: [{ step: 's1', at: AT + 5 }] });
      },
    ],
    [
      'success with undelivered interjections and new tasks: they are queued and tasks refresh',
      [start, { type: 'done', message: { ...final, interjections_left: ['also this', 7, ''], created_task_ids: ['t1'] } }],
      ({ effects }) => expect(effects).toEqual([{ type: 'queue', texts: ['also this'] }, { type: 'tasksChanged' }]),
    ],
    [
      'success after a chat switch: nothing lands in the new chat; the old chat reloads',
      [start, { type: 'open', conversationId: 'c2' }, { type: 'text', text: 'late' }, { type: 'done', message: final }],
      ({ state, effects }) => {
        expect(state.messages).toEqual([]);
        expect(effects).toEqual([{ type: 'reload', conversationId: 'c1', delayMs: 0 }]);
      },
    ],
    [
      'stopped after some text: the text is kept on a stopped row; messages reload 900 ms later',
      [start, { type: 'text', text: 'Part of it' }, { type: 'stopped', at: AT + 9 }],
      ({ last, effects, state }) => {
        expect(last).toMatchObject({ id: `stopped-${AT + 9}`, content: 'Part of it' });
        expect(effects).toEqual([{ type: 'reload', conversationId: 'c1', delayMs: 900 }]);
        expect(state.reply).toBeNull();
      },
    ],
    [
      'stopped before any text: the stopped sentence',
      [start, { type: 'holding', text: 'One moment…' }, { type: 'stopped', at: AT + 9 }],
      ({ last }) => expect(last.content).toBe(STOPPED_TEXT),
    ],
    [
      'retryable failure after some text: an unfinished reply that can be tried again; the draft stays empty',
      [start, { type: 'text', text: 'Half an' }, { type: 'failed', at: AT + 9, message: 'The connection dropped.', retryable: true }],
      ({ ids, last, effects }) => {
        expect(ids).toEqual(['m1', `pending-${AT}`, `unfinished-${AT + 9}`]);
        expect(last).toMatchObject({ content: 'Half an', stopped_early: true, retry_text: 'Hi there' });
        expect(effects).toEqual([]);
      },
    ],
    [
      'retryable failure before any text: one failed row, and the text goes back to the composer',
      [start, { type: 'holding', text: 'One moment…' }, { type: 'failed', at: AT + 9, message: "The model didn't answer.", retryable: true }],
      ({ ids, last, effects }) => {
        expect(ids).toEqual(['m1', `failed-${AT + 9}`]);
        expect(last).toMatchObject({ failed: true, retry_text: 'Hi there', role: 'assistant' });
        expect(last.content).toContain("That reply didn't go through.** The model didn't answer.");
        expect(effects).toEqual([{ type: 'restoreDraft', text: 'Hi there' }]);
      },
    ],
    [
      'failure that is not retryable: the failed row offers no retry, even after text',
      [start, { type: 'text', text: 'x' }, { type: 'failed', at: AT + 9, message: '500: Broken', retryable: false }],
      ({ last, effects }) => {
        expect(last.retry_text).toBeUndefined();
        expect(last.content).toContain('** Broken');
        expect(effects).toEqual([{ type: 'restoreDraft', text: 'Hi there' }]);
      },
    ],
    [
      'failure for want of an AI key: the own-keys prompt is due again',
      [start, { type: 'failed', at: AT, message: '409: This chat needs an AI key', retryable: false }],
      ({ effects }) => expect(effects[0]).toEqual({ type: 'keySetupDue' }),
    ],
    [
      'failure for want of consent (either spelling): the AI-services notice asks again',
      [start, { type: 'failed', at: AT, message: 'Korvi needs your OK', retryable: false, kind: 'korvi_ai_consent_needed' }],
      ({ effects }) => expect(effects[0]).toEqual({ type: 'consentNeeded' }),
    ],
    [
      'failure after a chat switch: the old chat reloads and the draft is left alone',
      [start, { type: 'open', conversationId: 'c2' }, { type: 'failed', at: AT, message: 'x', retryable: true }],
      ({ effects }) => expect(effects).toEqual([{ type: 'reload', conversationId: 'c1', delayMs: 0 }]),
    ],
  ])('%s', (_name, events, check) => check(run(events)));
});

describe('while a reply streams', () => {
  it.each<[string, RowEvent[], string]>([
    ['holding shows in italics until text arrives', [start, { type: 'holding', text: 'One moment…' }], '_One moment…_'],
    ['holding after text changes nothing', [start, { type: 'text', text: 'Hi' }, { type: 'holding', text: 'wait' }], 'Hi'],
    ['retrying without detail', [start, { type: 'retrying', detail: '' }], "_The model didn't answer. Trying again…_"],
    ['retrying with detail', [start, { type: 'retrying', detail: 'Busy.' }], '_Busy. Trying again…_'],
    ['text replaces a holding line', [start, { type: 'holding', text: 'x' }, { type: 'text', text: 'Hello' }], 'Hello'],
  ])('%s', (_name, events, content) => {
    expect(run(events).last.content).toBe(content);
  });

  it('keeps the first card of a type unless its approval id differs', () => {
    const { last } = run([
      start,
      { type: 'card', card: { type: 'failover_note', text: 'a' } },
      { type: 'card', card: { type: 'failover_note', text: 'b' } },
      { type: 'card', card: { type: 'approval', approval_id: 'a1' } },
      { type: 'card', card: { type: 'approval', approval_id: 'a2' } },
    ]);
    expect(last.cards?.map((c) => `${c.type}:${String(c.text ?? c.approval_id)}`)).toEqual(['failover_note:a', 'approval:a1', 'approval:a2']);
  });

  it('a later delta moves only the reply text: the rows stay the same array, and a stop keeps all of it', () => {
    const shown = run([start, { type: 'text', text: 'Hel' }]).state;
    const step = stepRows(shown, { type: 'text', text: 'Hello there' });
    expect(step.state.messages).toBe(shown.messages);
    expect(step.state.reply?.text).toBe('Hello there');
    expect(run([{ type: 'stopped', at: AT + 9 }], step.state).last.content).toBe('Hello there');
  });

  it('a "Try again" without a user row removes the earlier reply when its first text arrives', () => {
    const retry: RowEvent = { type: 'start', at: AT, conversationId: 'c1', text: 'Hi', attachmentIds: [], userRow: false, replaces: 'm1' };
    expect(run([retry]).ids).toEqual(['m1', `streaming-${AT}`]);
    expect(run([retry, { type: 'text', text: 'New' }]).ids).toEqual([`streaming-${AT}`]);
  });
});

describe('reloads', () => {
  const loaded = (messages: ChatMessage[], conversationId = 'c1'): RowEvent => ({ type: 'loaded', conversationId, messages });
  const stored: ChatMessage[] = [{ id: 'u1', role: 'user', content: 'Hi there' }];

  it.each<[string, RowEvent[], string[]]>([
    ['apply to the open chat', [loaded(stored)], ['u1']],
    ['of another chat are dropped', [loaded(stored, 'c9')], ['m1']],
    ['wait while a reply streams', [start, loaded(stored)], ['m1', `pending-${AT}`, `streaming-${AT}`]],
    [
      'keep a trailing failure row while the stored chat ends with the user turn',
      [start, { type: 'failed', at: AT, message: 'x', retryable: true }, loaded(stored)],
      ['u1', `failed-${AT}`],
    ],
    [
      'drop that row once a reply is stored after it',
      [start, { type: 'failed', at: AT, message: 'x', retryable: true }, loaded([...stored, { id: 'a1', role: 'assistant', content: 'ok' }])],
      ['u1', 'a1'],
    ],
  ])('%s', (_name, events, ids) => {
    expect(run(events).ids).toEqual(ids);
  });

  it('keep the finished research steps of a reply the stored record lacks them for', () => {
    const step: RowEvent = { type: 'step', step: { type: 'research_step', step: 's1', label: 'Looking', done: 1, of: 3 }, at: AT + 5 };
    const { last } = run([start, step, { type: 'done', message: final }, loaded([...stored, { id: 'msg_9', role: 'assistant', content: 'Full answer' }])]);
    expect(last).toMatchObject({ id: 'msg_9', content: 'Full answer' });
    expect(last.research).toMatchObject({ running: false, events: [{ step: 's1' }] });
  });

  it('opening another chat clears the rows and advances the generation', () => {
    const { state } = run([{ type: 'open', conversationId: 'c2' }]);
    expect(state).toMatchObject({ conversationId: 'c2', generation: 1, messages: [] });
  });
});
