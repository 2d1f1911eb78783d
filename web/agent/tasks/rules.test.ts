import { describe, expect, it } from 'vitest';
import type { ProgressRow } from './progressPoller';
import { progressLineTasks, progressLineText, progressMode, progressSummary, runningRunOf } from './rules';

const row = (state: string, kind = 'document'): ProgressRow => ({ id: `${state}-${kind}`, state, kind });

describe('progress cards', () => {
  it.each([
    [[row('working'), row('done')], null, [], 'rows'],
    [[row('done'), row('failed')], 's1', [], 'files'],
    [[row('done')], 's1', ['s1'], 'nothing'],
    [[row('done'), row('done')], null, [], 'files'],
    [[row('failed'), row('cancelled')], null, [], 'rows'],
  ])('%o with set %s (shown %o) → %s', (rows, setId, shown, mode) => {
    expect(progressMode(rows, setId, new Set(shown))).toBe(mode);
  });

  it.each([
    [[row('working', 'agent_run')], 'Working on your goal'],
    [[row('failed', 'agent_run'), row('cancelled', 'agent_run')], 'The run stopped with a problem'],
    [[row('done', 'agent_run')], 'The run is done'],
    [[row('working'), row('done'), row('failed'), row('cancelled')], 'Making 4 files, 1 done, 1 failed, 1 cancelled'],
    [[row('done')], 'The file is done'],
    [[row('done'), row('done')], 'All 2 files are done'],
    [[row('done'), row('failed')], '1 of 2 files done, 1 failed'],
  ])('%o reads %s', (rows, text) => {
    expect(progressSummary(rows)).toBe(text);
  });
});

describe('progress lines', () => {
  const now = Date.parse('2026-01-01T10:01:05Z');
  const task = { id: 't1', conversation_id: 'c1', task_kind: 'document', status: 'executing', title: 'The brief', created_at: '2026-01-01T10:00:00Z' };
  it.each([
    [{}, 'Writing “The brief” 1 min 5 s'],
    [{ status: 'queued' }, 'Getting ready to make “The brief” 1 min 5 s'],
    [{ task_kind: 'analyst_scan', created_at: '2026-01-01T10:00:59Z' }, 'Scanning for “The brief” 6 s'],
  ])('%o → %s', (over, text) => {
    expect(progressLineText({ ...task, ...over }, now)).toBe(text);
  });

  it('leaves out tasks a progress card lists, sub-tasks and other kinds', () => {
    const tasks = [task, { ...task, id: 't2' }, { ...task, id: 't3', parent_task_id: 't1' }, { ...task, id: 't4', task_kind: 'video' }, { ...task, id: 't5', conversation_id: 'c2' }];
    expect(progressLineTasks(tasks, 'c1', new Set(['t2'])).map((t) => t.id)).toEqual(['t1']);
  });
});

describe('the running agent run of a chat', () => {
  const run = { id: 'run', conversation_id: 'c1', status: 'executing' };
  it.each([
    ['the run, not a file task it started that is listed first', [{ id: 'part', conversation_id: 'c1', status: 'executing', parent_task_id: 'run' }, run], 'run'],
    ['a queued run', [{ ...run, status: 'queued' }], 'run'],
    ['none once it is done', [{ ...run, status: 'completed' }], undefined],
    ["none of another chat's", [{ ...run, conversation_id: 'c2' }], undefined],
  ])('%s', (_, tasks, id) => {
    expect(runningRunOf(tasks, 'c1')?.id).toBe(id);
  });
});
