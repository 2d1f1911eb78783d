import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CodingProposalCard, CodingResultCard } from './CodingCards';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function backend(answer: (call: string) => Response) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const call = `${init.method ?? 'GET'} ${String(url).replace(/^https?:\/\/[^/]+/, '')}`;
      calls.push(call);
      return answer(call);
    }),
  );
  return calls;
}

const later = new Date(Date.now() + 3_600_000).toISOString();
const result = (fields: Record<string, unknown>) => ({
  type: 'coding_result',
  task_id: 't1',
  title: 'My Café Site!!',
  stop_reason: 'finished',
  project_id: 'p1',
  zip: { artifact_id: 'z1' },
  private: false,
  preview_url: 'https://preview.example/',
  preview_until: later,
  ...fields,
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the coding result card', () => {
  it('offers the finishing actions of a kept project and publishes under a checked name', async () => {
    const calls = backend((call) => (call.startsWith('GET /v1/connectors') ? json({ api: [] }) : call.startsWith('GET /v1/coding/t1/hosting') ? json({ site: null, changed: false }) : json({ ok: true })));
    render(<CodingResultCard card={result({})} />);
    for (const label of ['Open preview', 'Show the code', 'Download zip', 'Push to GitHub', 'Publish site', 'Keep working'])
      expect(screen.getByRole('button', { name: label })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Publish to my Netlify' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Publish site' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Publish' }));
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('my-caf-site');
    await screen.findByText('my-caf-site.korvi.site is free.', {}, { timeout: 2000 });
    expect(calls).toContain('GET /v1/hosting/sites/check-name?name=my-caf-site');
  });

  it('keeps nothing from a private run', () => {
    backend(() => json({ api: [] }));
    render(<CodingResultCard card={result({ private: true })} />);
    expect(screen.queryByRole('button', { name: 'Download zip' })).toBeNull();
    expect(screen.getByText('Private chat: the sandbox and its files are already erased.')).toBeTruthy();
  });

  it('opens a preview only over the web', () => {
    backend(() => json({ api: [] }));
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const onShow = vi.fn();
    render(<CodingResultCard card={result({ preview_url: 'mailto:someone@example.com' })} onShow={onShow} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open preview' }));
    expect(open).not.toHaveBeenCalled();
    expect(onShow).toHaveBeenCalledWith('t1');
  });
});

describe("a started coding proposal's event poll", () => {
  it.each([
    [404, 1],
    [410, 1],
    [500, 7],
  ])('after a %i asks %i times in a minute', async (status, asks) => {
    vi.useFakeTimers();
    try {
      const calls = backend(() => json({ detail: 'nope' }, status));
      render(<CodingProposalCard card={{ type: 'coding_proposal', task_id: 't1' }} messageId="m1" index={0} />);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(calls.filter((c) => c === 'GET /v1/tasks/t1/events').length).toBe(asks);
    } finally {
      vi.useRealTimers();
    }
  });
});
