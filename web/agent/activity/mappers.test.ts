import { describe, expect, it } from 'vitest';
import { agentStepsToSteps, codingEventsToSteps, placeRunsByMessage, researchStepsToSteps } from './mappers';
import type { ActivityRun, TaskEvent } from './types';

const ev = (id: number, event_type: string, payload: Record<string, unknown> = {}, message = ''): TaskEvent => ({
  id,
  event_type,
  payload,
  message,
  created_at: `2026-01-01T10:00:0${id}Z`,
});

describe('a coding run as steps', () => {
  it('closes commands by exit code, stops the open one at the end and starts a group after each note', () => {
    const steps = codingEventsToSteps('t1', [
      ev(1, 'coding.note', {}, ' Planning the page '),
      ev(2, 'coding.note', { text: 'Planning the page' }),
      ev(3, 'coding.command', { command: 'npm ci' }),
      ev(4, 'coding.output', { text: 'ok', done: true }),
      ev(5, 'coding.command', { command: 'npm test' }),
      ev(6, 'coding.output', { done: true, exit_code: 1 }),
      ev(7, 'coding.file_edit', { path: 'src/App.tsx/', created: true }),
      ev(8, 'coding.command', { command: 'npm run dev' }),
      ev(9, 'coding.done', {}),
    ]);
    expect(steps.map((s) => [s.key, s.kind, s.title, s.status, s.group])).toEqual([
      ['m1', 'note', 'Planning the page', 'done', 'g1'],
      ['m3', 'command', "Install the project's packages", 'done', 'g2'],
      ['m5', 'command', 'Run the tests', 'failed', 'g2'],
      ['m7', 'edit', 'Create App.tsx', 'done', 'g2'],
      ['m8', 'command', 'Start the preview', 'cancelled', 'g2'],
    ]);
    expect(steps[4].ended_at).toBe('2026-01-01T10:00:09Z');
  });
});

describe('research progress as steps', () => {
  it('updates a repeated item in place and keeps the last one running', () => {
    const steps = researchStepsToSteps(
      'r1',
      [
        { step: 'search', source: 'web', label: 'Looking…' },
        { step: 'read', source: 'a', label: 'Reading the first page...' },
        { step: 'search', source: 'web', label: 'Looked wider' },
        { step: 'finish', source: '', label: 'Done' },
      ],
      '2026-01-01T10:00:00Z',
      true,
    );
    expect(steps.map((s) => [s.key, s.kind, s.title, s.status])).toEqual([
      ['search:web', 'think', 'Looked wider', 'done'],
      ['read:a', 'read', 'Reading the first page', 'running'],
    ]);
  });
});

describe('an agent run as steps', () => {
  it('maps statuses and kinds, leaving out sub-tasks not yet started', () => {
    const steps = agentStepsToSteps(
      't1',
      [
        { id: 'a', task_kind: 'image', status: 'completed', title: 'Poster' },
        { id: 'b', task_kind: 'code_execution', status: 'queued', title: 'Later' },
        { id: 'c', task_kind: 'document', status: 'executing', title: 'Draft' },
        { id: 'd', task_kind: 'other', status: 'interrupted', title: 'Think' },
      ],
      '2026-01-01T10:00:00Z',
    );
    expect(steps.map((s) => [s.id, s.key, s.kind, s.status, s.ended_at])).toEqual([
      [1, 'a', 'generate_image', 'done', '2026-01-01T10:00:00Z'],
      [3, 'c', 'edit', 'running', null],
      [4, 'd', 'think', 'cancelled', '2026-01-01T10:00:00Z'],
    ]);
  });
});

describe('placing runs under messages', () => {
  const run = (over: Partial<ActivityRun>): ActivityRun => ({ kind: 'agent', id: 'r1', status: 'working', ...over });
  const messages = [
    { id: 'u1', role: 'user', created_at: '2026-01-01T10:00:00Z' },
    { id: 'a1', role: 'assistant', created_at: '2026-01-01T10:00:05Z', cards: [{ type: 'task_progress', task_id: 'r9' }] },
    { id: 'a2', role: 'assistant', created_at: '2026-01-01T10:01:00Z' },
  ];
  it.each([
    [{ reply_message_id: 'a2', started_by_message_id: 'u1' }, 'a2'],
    [{ reply_message_id: 'gone', started_by_message_id: 'u1' }, 'u1'],
    [{ id: 'r9' }, 'a1'],
    [{ started_at: '2026-01-01T10:00:06.500Z' }, 'a1'],
    [{ started_at: '2026-01-01T10:00:06.600Z' }, 'a2'],
    [{ started_at: '2026-01-01T10:00:04Z' }, 'a1'],
    [{ started_at: '2026-01-01T11:00:00Z' }, 'a2'],
    [{}, 'a2'],
  ])('%o goes under %s', (over, id) => {
    expect([...placeRunsByMessage([run(over)], messages).keys()]).toEqual([id]);
  });

  it('places nothing without messages', () => {
    expect(placeRunsByMessage([run({})], []).size).toBe(0);
  });
});
