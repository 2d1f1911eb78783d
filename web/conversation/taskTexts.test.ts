import { describe, expect, it } from 'vitest';
import {
  deleteResultText,
  deleteTasksConfirm,
  isTaskRunning,
  moveTargets,
  projectLabel,
  stopAndDeleteConfirm,
  taskStatusLabel,
  taskStatusLine,
} from './taskTexts';

describe('task status words', () => {
  it.each([
    ['queued', 'Waiting to start', 'Waiting to start: Korvi will start this shortly.', true],
    ['sandboxing', 'Running', 'Running: Korvi is working on this now.', true],
    ['awaiting_approval', 'Needs your OK', 'Needs your OK: Waiting for you to approve a step.', false],
    ['interrupted', 'Stopped', 'Stopped: The app was closed while it ran.', false],
    ['waiting_for_disk_space', 'waiting for disk space', 'waiting for disk space', false],
    ['toString', 'toString', 'toString', false],
  ])('%s reads %s', (status, label, line, running) => {
    expect(taskStatusLabel(status)).toBe(label);
    expect(taskStatusLine(status)).toBe(line);
    expect(isTaskRunning(status)).toBe(running);
  });
});

describe('delete questions', () => {
  it('names one task and counts several', () => {
    expect(deleteTasksConfirm(['Budget'])).toMatchObject({ title: 'Delete this task?', confirmLabel: 'Delete', danger: true });
    expect(deleteTasksConfirm(['Budget']).body).toContain('“Budget”');
    const five = deleteTasksConfirm(['a', 'b', 'c', 'd', 'e']);
    expect(five).toMatchObject({ title: 'Delete 5 tasks?', confirmLabel: 'Delete 5 tasks' });
    expect(five.body).not.toContain('“');
  });

  it.each([
    [['A'], 'This task is still running', '“A” is running right now. Korvi can stop it and then delete it.'],
    [['A', 'B'], '2 tasks are still running', '“A”, “B” are running right now. Korvi can stop them and then delete them.'],
    [['A', 'B', 'C', 'D'], '4 tasks are still running', '“A”, “B”, “C” and others are running right now. Korvi can stop them and then delete them.'],
  ])('stop and delete %j', (titles, title, body) => {
    expect(stopAndDeleteConfirm(titles)).toEqual({ title, body, confirmLabel: 'Stop and delete', danger: true });
  });
});

describe('delete result sentence', () => {
  const fail = (n: number) => Array.from({ length: n }, (_, i) => ({ title: `T${i + 1}`, reason: 'locked' }));
  it.each([
    [{ deleted: 0, failed: [] }, 'ok', 'Nothing to delete.'],
    [{ deleted: 1, failed: [] }, 'ok', 'Deleted 1 task.'],
    [{ deleted: 3, failed: [] }, 'ok', 'Deleted 3 tasks.'],
    [{ deleted: 0, failed: fail(1) }, 'error', "Couldn't delete 1: “T1” (locked)."],
    [
      { deleted: 2, failed: fail(4) },
      'error',
      "Deleted 2 tasks. Couldn't delete 4: “T1” (locked), “T2” (locked), “T3” (locked) and 1 more.",
    ],
  ])('%j', (result, tone, text) => {
    expect(deleteResultText(result)).toEqual({ tone, text });
  });
});

describe('projects', () => {
  const general = { id: 'g', name: 'Inbox', is_general: true };
  const projects = [general, { id: 'z', name: 'Zoo' }, { id: 'a', name: 'Attic' }];

  it('labels the general project as everyday chats', () => {
    expect([projectLabel(null), projectLabel(general), projectLabel(projects[1])]).toEqual(['', 'Everyday chats', 'Zoo']);
  });

  it.each([
    ['z', [{ id: 'g', label: 'Chats (no project)' }, { id: 'a', label: 'Attic' }]],
    ['g', [{ id: 'a', label: 'Attic' }, { id: 'z', label: 'Zoo' }]],
  ])('a chat in %s can move to', (current, targets) => {
    expect(moveTargets(projects, current)).toEqual(targets);
  });
});
