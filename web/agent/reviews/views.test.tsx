import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { ReviewChip } from './ReviewChip';
import { ReviewDialog } from './ReviewDialog';
import { readReview } from './rules';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const detail = {
  reviewers_detail: [
    {
      name: 'ChatGPT',
      verdict: 'fail',
      summary: 'Checked the dates.',
      findings: [{ severity: 'major', problem: 'Wrong year.', evidence: 'It opened in 2019.', fix: 'Say 2018.' }],
      recheck: { verdict: 'pass', findings: [] },
    },
  ],
  revised: true,
  before_text: 'Opened in 2019.',
  after_text: 'Opened in 2018.',
};

describe('the review chip', () => {
  it('opens the findings and what changed once the review is done', async () => {
    const calls = fakeFetch(json(detail));
    render(<ReviewChip review={readReview({ id: 'rev1', status: 'done', reviewers: ['ChatGPT'], issues_fixed: 1 })!} />);
    fireEvent.click(screen.getByRole('button', { name: /Reviewed by ChatGPT · 1 issue fixed/ }));
    const details = await screen.findByTestId('review-details');
    await waitFor(() => expect(details.textContent).toContain('Fix: Say 2018.'));
    expect(details.textContent).toContain('Serious problems');
    expect(details.textContent).toContain('Re-check after the revision: fixed');
    expect(details.querySelector('pre')?.textContent).toBe('− Opened in 2019.\n+ Opened in 2018.');
    expect(String(calls.mock.calls[0][0])).toContain('/v1/reviews/rev1');
  });

  it('cannot be opened while the review runs', () => {
    const calls = fakeFetch(json(detail));
    render(<ReviewChip review={readReview({ id: 'rev1', status: 'running', reviewers: ['ChatGPT', 'Grok'] })!} />);
    const chip = screen.getByRole('button', { name: /Reviewing with ChatGPT & Grok…/ }) as HTMLButtonElement;
    expect(chip.disabled).toBe(true);
    expect(calls).not.toHaveBeenCalled();
  });
});

describe('the review dialog', () => {
  it('shows the cost, starts the review and hands it on', async () => {
    const calls = fakeFetch(
      json({ available: true, reviewers: ['ChatGPT', 'Grok'], typical_usd: 0.004, max_usd: 0.012, providers_note: 'OpenAI and xAI', private: false }),
      json({ id: 'rev1', status: 'running', reviewers: ['ChatGPT', 'Grok'] }, 201),
    );
    const onStarted = vi.fn();
    const onClose = vi.fn();
    render(<ReviewDialog target={{ task_id: 't1' }} onClose={onClose} onStarted={onStarted} />);
    expect(await screen.findByText('about < $0.01, at most $0.012 if it needs fixing')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Review it' }));
    await waitFor(() => expect(onStarted).toHaveBeenCalledWith(expect.objectContaining({ id: 'rev1', status: 'running' })));
    expect(onClose).toHaveBeenCalled();
    expect(JSON.parse(String(calls.mock.calls[1][1]?.body))).toEqual({ task_id: 't1' });
  });

  it.each([
    [{ available: false, note: '' }, 'No other AI is available to review this right now.'],
    [{ available: false, note: 'Set up another provider first.' }, 'Set up another provider first.'],
  ])('without reviewers %o it says so and cannot start', async (estimate, line) => {
    fakeFetch(json(estimate));
    render(<ReviewDialog target={{ message_id: 'm1' }} onClose={vi.fn()} onStarted={vi.fn()} />);
    expect(await screen.findByText(line)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Review it' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
