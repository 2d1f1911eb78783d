import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ScheduleCard } from './ScheduleCards';
import { ScheduleEditor } from './ScheduleEditor';
import { ScheduleList } from './ScheduleList';
import type { Schedule } from './rules';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

/** A backend answering by "METHOD path"; every call is recorded with its body. */
function backend(answer: (call: string) => Response) {
  const calls: { call: string; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const call = `${init.method ?? 'GET'} ${String(url).replace(/^https?:\/\/[^/]+/, '')}`;
      calls.push({ call, body: init.body ? JSON.parse(String(init.body)) : undefined });
      return answer(call);
    }),
  );
  return calls;
}

const schedule: Schedule = {
  id: 's1',
  name: 'Weekly digest',
  instruction: 'Send me the digest',
  project_id: 'p1',
  status: 'active',
  enabled: true,
  rule: { freq: 'daily', time: '09:00' },
  description: 'Every day at 9:00 AM',
  next_runs: [{ label: 'Tomorrow 9:00 AM' }],
  cost_cap_run_usd: 1,
  cost_cap_month_usd: 20,
  estimated_cost_usd: 0.042,
  skill_ids: null,
  timezone: 'Europe/Berlin',
};

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('schedule card', () => {
  const noop = () => {};
  it('says a failed load is a failure, not a cancellation, and loads again when schedules change', async () => {
    let fail = true;
    backend(() => (fail ? json({ detail: 'boom' }, 500) : json({ ...schedule, status: 'proposed' })));
    render(<ScheduleCard scheduleId="s1" onEdit={noop} onOpenScheduled={noop} onChanged={noop} />);
    await screen.findByText("Couldn't load the schedule.");
    expect(screen.queryByText('This proposed schedule was cancelled.')).toBeNull();
    fail = false;
    act(() => void window.dispatchEvent(new Event('korvi:schedules-changed')));
    await screen.findByText('New scheduled task');
    expect(screen.getByTestId('schedule-card').textContent).toContain('about $0.042 per run · caps $1.00 per run, $20.00 per month');
  });

  it('reads as cancelled when the schedule is gone', async () => {
    backend(() => json({ detail: 'Not found' }, 404));
    render(<ScheduleCard scheduleId="s1" onEdit={noop} onOpenScheduled={noop} onChanged={noop} />);
    await screen.findByText('This proposed schedule was cancelled.');
  });

  it('stays cancelled after the user cancels it', async () => {
    let gone = false;
    const calls = backend((call) => {
      if (call.startsWith('DELETE')) {
        gone = true;
        return json(null);
      }
      return gone ? json({ detail: 'Not found' }, 404) : json({ ...schedule, status: 'proposed' });
    });
    const onChanged = vi.fn();
    render(<ScheduleCard scheduleId="s1" onEdit={noop} onOpenScheduled={noop} onChanged={onChanged} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await screen.findByText('This proposed schedule was cancelled.');
    expect(calls.map((c) => c.call)).toContain('DELETE /v1/schedules/s1');
    expect(onChanged).toHaveBeenCalled();
  });
});

describe('schedule editor', () => {
  it.each([
    ['weekly without a day', (el: HTMLElement) => {
      fireEvent.change(screen.getByLabelText('How often'), { target: { value: 'weekly' } });
      fireEvent.click(el.querySelector('button[aria-label="Monday"]')!);
    }, 'Pick at least one day.'],
    ['once without a time', () => fireEvent.change(screen.getByLabelText('How often'), { target: { value: 'once' } }), 'Pick a date and time.'],
    ['a zero cap', () => fireEvent.change(screen.getByLabelText('Cost cap per run ($)'), { target: { value: '0' } }), 'Cost caps must be at least $0.01.'],
    ['an empty cap', () => fireEvent.change(screen.getByLabelText('Cost cap per month ($)'), { target: { value: '' } }), 'Cost caps must be at least $0.01.'],
  ])('refuses %s and sends nothing', async (_name, edit, problem) => {
    const calls = backend(() => json([]));
    render(<ScheduleEditor schedule={schedule} onClose={() => {}} onSaved={() => {}} />);
    edit(screen.getByTestId('schedule-editor'));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe(problem);
    expect(calls.filter((c) => c.call.includes('/v1/schedules'))).toEqual([]);
  });

  it('sends null skills while "Same as the project" is ticked and the ticked ones once unticked', async () => {
    const calls = backend((call) =>
      call.includes('/skills')
        ? json([
            { id: 'k1', name: 'Notes', ticked: true },
            { id: 'k2', name: 'Mail', ticked: true },
            { id: 'k3', name: 'Maps', ticked: false },
          ])
        : json(schedule),
    );
    const onSaved = vi.fn();
    render(<ScheduleEditor schedule={schedule} activate onClose={() => {}} onSaved={onSaved} />);
    await screen.findByText('Maps');
    fireEvent.click(screen.getByRole('button', { name: 'Save and schedule' }));
    await vi.waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByLabelText('Same as the project'));
    fireEvent.click(screen.getByRole('button', { name: 'Save and schedule' }));
    await vi.waitFor(() => expect(onSaved).toHaveBeenCalledTimes(2));
    const saves = calls.filter((c) => c.call === 'POST /v1/schedules/s1/activate').map((c) => (c.body as { skill_ids: unknown }).skill_ids);
    expect(saves).toEqual([null, ['k1', 'k2']]);
  });

  it('shows a save failure without its status number', async () => {
    backend((call) => (call.includes('/skills') ? json([]) : json({ detail: 'Caps are too high' }, 422)));
    render(<ScheduleEditor schedule={schedule} onClose={() => {}} onSaved={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Caps are too high');
  });
});

describe('schedule list', () => {
  it('offers no Run now or Edit for a cloud schedule, and shows a paused one as paused', () => {
    backend(() => json([]));
    render(
      <ScheduleList
        schedules={[{ ...schedule, runs_on: 'cloud' }, { ...schedule, id: 's2', name: 'Paused one', enabled: false }]}
        onOpenChat={() => {}}
        onEdit={() => {}}
        onChanged={() => {}}
      />,
    );
    const [cloud, paused] = screen.getAllByTestId('schedule-row');
    expect(cloud.textContent).toContain('Runs in the cloud');
    expect(cloud.textContent).not.toContain('Run now');
    expect(cloud.textContent).not.toContain('Edit');
    expect(paused.className).toContain('paused');
    expect(paused.textContent).toContain('Paused');
    expect(screen.getByRole('switch', { name: 'Paused one: off' })).toBeTruthy();
  });
});
