import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LiveControlCard, LiveOutputCard } from './LiveCards';
import { skillRows } from './skills';

const calls = vi.hoisted(() => ({ live: 0, events: 0, fail: false }));
vi.mock('../../core/apiTable', () => ({
  api: {
    taskLive: vi.fn(async () => {
      calls.live++;
      if (calls.fail) throw new Error('503: busy');
      return { image: null, action: 'Opening the calendar', display: 'Built-in display', step: 3, max_steps: 25 };
    }),
    events: vi.fn(async () => {
      calls.events++;
      return [
        { id: 1, message: 'Started on claude-sonnet-4', created_at: '2026-01-01T10:00:00Z' },
        { id: 2, message: 'Wrote the intro', payload: { preview: '# Intro' }, created_at: '2026-01-01T10:00:05Z' },
      ];
    }),
  },
}));

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(calls, { live: 0, events: 0, fail: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('live cards', () => {
  it('the control card asks every second while shown, keeps its last state on a failure, and stops when gone', async () => {
    const { unmount } = render(<LiveControlCard task={{ id: 't1', status: 'executing' }} onStop={() => {}} stopping={false} />);
    await tick(0);
    expect(screen.getByText('Opening the calendar')).toBeTruthy();
    expect(screen.getByText('Step 3 of 25')).toBeTruthy();
    calls.fail = true;
    await tick(3000);
    expect(calls.live).toBe(4);
    expect(screen.getByText('Opening the calendar')).toBeTruthy();
    unmount();
    await tick(5000);
    expect(calls.live).toBe(4);
  });

  it('the control card says it is paused while the task waits for the user', async () => {
    render(<LiveControlCard task={{ id: 't1', status: 'awaiting_approval' }} onStop={() => {}} stopping />);
    await tick(0);
    expect(screen.getByText('Paused')).toBeTruthy();
    expect(screen.getByText('Paused, waiting for you')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Stopping…' })).toHaveProperty('disabled', true);
  });

  it('the output card reads the task events every 1.5 s and shows the latest preview and the log', async () => {
    const busy = { kind: 'document' as const, label: 'Brief', id: 't2' };
    const { container } = render(<LiveOutputCard busy={busy} tasks={[{ id: 't2', status: 'executing', task_kind: 'document' }]} files={[]} />);
    await tick(0);
    expect(container.querySelector('.live-status')?.textContent).toBe('Writing “Brief”…');
    expect(container.querySelector('.live-preview h1')?.textContent).toBe('Intro');
    expect(container.querySelectorAll('.live-log li')).toHaveLength(2);
    await tick(3000);
    expect(calls.events).toBe(3);
  });
});

describe('skills of a project', () => {
  it('puts each pack in one row in the business order, unknown packs first, and sorts the rest by title', () => {
    const rows = skillRows([
      { id: '1', title: 'Zebra notes', ticked: true },
      { id: '2', name: 'alpha', ticked: true },
      { id: '3', title: 'Off one', ticked: false },
      { id: '4', title: 'L1', pack: 'legal', pack_title: 'Legal', ticked: true },
      { id: '5', title: 'L2', pack: 'legal', ticked: false },
      { id: '6', title: 'B1', pack: 'business', ticked: false },
      { id: '7', title: 'X1', pack: 'homebrew', ticked: false },
    ]);
    expect(rows.packs.map((p) => [p.pack, p.on, p.total])).toEqual([
      ['homebrew', 0, 1],
      ['business', 0, 1],
      ['legal', 1, 2],
    ]);
    expect(rows.on.map((s) => s.id)).toEqual(['2', '1']);
    expect(rows.off.map((s) => s.id)).toEqual(['3']);
  });
});
