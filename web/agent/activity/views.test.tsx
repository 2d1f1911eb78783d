import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ActivityFeed } from './ActivityFeed';
import { CloudActivityPane, CloudWorkingDock, PANE_CLOSED, type PaneState } from './CloudActivity';
import { AgentRunSteps } from './RunViews';
import type { ActivityStep, CloudActivity } from './types';
import { JobsList } from './Working';

const step = (id: number, over: Partial<ActivityStep> = {}): ActivityStep => ({ id, key: `k${id}`, run: { kind: 'agent', id: 'r1' }, kind: 'edit', status: 'done', group: 'g', ...over });

describe('the activity of a run', () => {
  beforeEach(() => vi.useFakeTimers({ now: Date.parse('2026-01-01T10:01:05Z') }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('draws notes, numbered groups and live steps with their marks, and ticks while working', () => {
    const run = { kind: 'agent', id: 'r1', title: 'Poster', status: 'working', started_at: '2026-01-01T10:00:00Z' };
    const { container } = render(
      <ActivityFeed
        run={run}
        events={[
          step(1, { kind: 'note', title: 'Plan ready' }),
          step(2),
          step(3, { kind: 'command', status: 'running', title: 'npm run build', detail: 'npm run build' }),
          step(4, { status: 'failed' }),
          step(5, { kind: 'read', group: null, status: 'cancelled', verdict: { passed: false, line: '' }, round: { n: 2, of: 3, fix: 'tighter crop' } }),
        ]}
      />,
    );
    const feed = screen.getByRole('region', { name: 'Poster' });
    expect(feed.className).toBe('activity working');
    expect(feed.getAttribute('data-run')).toBe('agent:r1');
    expect(screen.getByRole('timer').textContent).toBe('Working for 1m 5s');
    expect([...container.querySelectorAll('.step-group')].map((g) => g.getAttribute('data-group'))).toEqual(['g#1', 'g#2']);
    const live = container.querySelector('.step-row.live')!;
    expect(live.textContent).toContain('Build the project');
    expect(container.querySelector('[data-status="cancelled"]')!.textContent).toBe("Read a file · stoppedRound 2 of 3: tighter cropNot yet: Needs another go.");
    act(() => void vi.advanceTimersByTime(2000));
    expect(screen.getByRole('timer').textContent).toBe('Working for 1m 7s');
  });

  it('draws nothing without rows or run', () => {
    const { container } = render(<ActivityFeed events={[step(1, { kind: 'note', title: '' })]} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('the working dock and its pane', () => {
  afterEach(cleanup);
  const activity: CloudActivity = {
    events: [],
    groups: {},
    runs: [
      { kind: 'agent', id: 'r2', status: 'working', started_at: '2026-01-01T10:00:30Z' },
      { kind: 'agent', id: 'r1', status: 'working', started_at: '2026-01-01T10:00:00Z', latest_artifact: { name: 'Poster', file_id: 'f1', thumbnail: '/v1/files/f1/image' } },
      { kind: 'agent', id: 'r0', status: 'done' },
    ],
    jobs: [
      { run: { kind: 'agent', id: 'r1' }, key: 'j1', title: 'Render', status: 'running', started_at: '2026-01-01T10:00:00Z' },
      { run: { kind: 'agent', id: 'r1' }, key: 'j2', title: 'Upscale', status: 'done', seconds: 65 },
      { run: { kind: 'agent', id: 'r1' }, key: 'j3', title: 'Voice', status: 'weird' },
    ],
  };

  it('shows the newest working run and opens the jobs or the picture', () => {
    let open: PaneState = PANE_CLOSED;
    const view = () => (
      <>
        <CloudWorkingDock activity={activity} onOpen={(o) => (open = o)} />
        <CloudActivityPane activity={activity} open={open} onOpen={(o) => (open = o)} />
      </>
    );
    vi.useFakeTimers({ now: Date.parse('2026-01-01T10:01:05Z') });
    const { rerender } = render(view());
    expect(screen.getByTestId('working-strip').textContent).toMatch(/^Workingfor 35s/);
    vi.useRealTimers();
    fireEvent.click(screen.getByRole('button', { name: /Background process running/ }));
    rerender(view());
    expect(screen.getByRole('region', { name: 'Running' }).textContent).toContain('Render');
    expect(screen.getByRole('region', { name: 'Finished' }).textContent).toBe('Finished 2Upscale1m 5sCompletedVoiceStopped');
    fireEvent.click(screen.getByRole('button', { name: 'Close the list' }));
    rerender(view());
    expect(screen.queryByTestId('cloud-pane')).toBeNull();
  });

  it('says when a chat has no background processes', () => {
    render(<JobsList jobs={[]} />);
    screen.getByText('No background processes in this chat yet.');
  });
});

describe('the sub-steps of an agent run', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    [404, 1],
    [410, 1],
    [500, 3],
  ])('after a %d keeps asking %d time(s) in 5 s', async (status, times) => {
    vi.useFakeTimers();
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ detail: 'No such task' }), { status }));
    vi.stubGlobal('fetch', fetchMock);
    render(<AgentRunSteps taskId="t1" working startedAt="2026-01-01T10:00:00Z" />);
    for (let i = 0; i < 10; i++) await act(() => vi.advanceTimersByTimeAsync(500));
    expect(fetchMock).toHaveBeenCalledTimes(times);
  });
});
