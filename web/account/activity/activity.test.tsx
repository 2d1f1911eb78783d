import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ActivityLog, AlwaysAllowedApps } from './ActivityPanel';
import { approvedText } from './rules';

type Handler = (url: URL, method: string) => Response | Promise<Response>;
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const settle = () => act(async () => {});

/** A backend answering by method and path; records every call as "METHOD path?query". */
function backend(routes: Record<string, Handler>) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init?: RequestInit) => {
      const url = new URL(input, 'http://127.0.0.1:8000');
      const method = init?.method ?? 'GET';
      calls.push(`${method} ${url.pathname}${url.search}`);
      const handler = routes[`${method} ${url.pathname}`];
      return handler ? handler(url, method) : json({ detail: 'Not Found' }, 404);
    }),
  );
  return calls;
}

const ENTRIES = [
  { id: 'a1', at: '2026-03-02T09:05:00Z', kind: 'change', connector: 'Notes', action: 'Added a note', approved_by: 'always allow' },
  { id: 'a2', at: '2026-03-01T08:00:00Z', kind: 'read', connector: 'Mail', action: 'Read the inbox', account: 'me@example.com' },
];
const LOG = { entries: ENTRIES, connectors: ['Mail', 'Notes'], days: 90 };

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('Approved cell', () => {
  it.each([
    ['change', 'voice', 'You approved by voice'],
    ['change', 'always allow', 'Always allowed'],
    ['change', 'no approval needed', 'No approval needed'],
    ['change', 'Sam clicked', 'You approved (click)'],
    ['read', 'always allow', ''],
  ])('%s approved by %s reads %j', (kind, by, text) => {
    expect(approvedText({ kind, approved_by: by })).toBe(text);
  });
});

describe('ActivityLog', () => {
  let calls: string[];
  beforeEach(() => {
    calls = backend({
      'GET /v1/activity': () => json(LOG),
      'POST /v1/activity/export': () => json({ rows: 1 }),
      'PUT /v1/activity/days': () => json({ days: 30 }),
    });
  });

  it('shows each entry with its kind and reloads with only the filters that are set', async () => {
    render(<ActivityLog />);
    await settle();
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows.map((r) => r.className)).toEqual(['change', 'read']);
    expect(within(rows[0]).getAllByRole('cell').map((c) => c.textContent).slice(1)).toEqual(['Notes', 'Added a note', '', 'Always allowed']);
    expect(within(rows[1]).getAllByRole('cell').map((c) => c.textContent).slice(1)).toEqual(['Mail', 'Read the inbox', 'me@example.com', '']);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Changes only' }));
    await settle();
    expect(calls.at(-1)).toBe('GET /v1/activity?changes_only=true');
    fireEvent.change(screen.getByRole('combobox', { name: 'App or connector' }), { target: { value: 'Mail' } });
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2026-03-01' } });
    await settle();
    expect(calls.at(-1)).toBe('GET /v1/activity?connector=Mail&changes_only=true&since=2026-03-01');
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await settle();
    expect(calls.at(-1)).toBe('POST /v1/activity/export?connector=Mail&changes_only=true&since=2026-03-01');
    expect(screen.getByRole('status').textContent).toBe('Saved 1 rows to Downloads.');
  });

  it('says why an export was refused', async () => {
    const refusal = 'Your Downloads folder already holds 20 of these exports from Korvi. Remove some to make another.';
    backend({ 'GET /v1/activity': () => json(LOG), 'POST /v1/activity/export': () => json({ detail: refusal }, 409) });
    render(<ActivityLog />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(refusal);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows a new retention at once, saves it and then reloads', async () => {
    render(<ActivityLog />);
    await settle();
    expect(screen.getByText(/for 90 days/)).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Keep for' }), { target: { value: '30' } });
    expect(screen.getByText(/for 30 days/)).toBeTruthy();
    await settle();
    expect(calls.slice(-2)).toEqual(['PUT /v1/activity/days', 'GET /v1/activity']);
  });

  it('replaces the table with a line and Try again when the list cannot be loaded', async () => {
    let fail = true;
    calls = backend({ 'GET /v1/activity': () => (fail ? json({ detail: 'broken' }, 500) : json({ entries: [], connectors: [], days: 90 })) });
    render(<ActivityLog />);
    await settle();
    expect(screen.getByText("The activity list couldn't be loaded.")).toBeTruthy();
    expect(screen.queryByRole('table')).toBeNull();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await settle();
    expect(screen.queryByText("The activity list couldn't be loaded.")).toBeNull();
    expect(screen.getByText('Nothing yet.')).toBeTruthy();
  });
});

describe('AlwaysAllowedApps', () => {
  it('removes one app and shows the list again', async () => {
    let apps = ['Text Editor', 'Files & Folders'];
    const calls = backend({
      'GET /v1/computer/grants': () => json({ apps }),
      'DELETE /v1/computer/grants/Files%20%26%20Folders': () => {
        apps = ['Text Editor'];
        return json({ apps });
      },
    });
    render(<AlwaysAllowedApps />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Remove Files & Folders' }));
    await settle();
    expect(calls).toContain('DELETE /v1/computer/grants/Files%20%26%20Folders');
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Text Editor Remove']);
  });

  it.each([
    ['an empty list', () => json({ apps: [] })],
    ['a failed load', () => json({ detail: 'broken' }, 500)],
  ])('reads "None yet" after %s', async (_name, reply) => {
    backend({ 'GET /v1/computer/grants': reply });
    render(<AlwaysAllowedApps />);
    await settle();
    expect(screen.getByText('None yet: Korvi asks every time.')).toBeTruthy();
  });
});
