import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { AnalystScanCard, ResearchEstimateCard, ResearchReportCard } from './ResearchCards';
import { ResearchProgress } from './ResearchProgress';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the research estimate card', () => {
  it.each(['Quick answer', 'Start'])('pressing %s disables both and sends one choice', (label) => {
    const onStart = vi.fn();
    const onQuick = vi.fn();
    render(<ResearchEstimateCard card={{ type: 'research_estimate', text: 'About 3 minutes.' }} active onStart={onStart} onQuick={onQuick} />);
    const button = screen.getByRole('button', { name: label });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(onStart.mock.calls.length + onQuick.mock.calls.length).toBe(1);
    for (const name of ['Start', 'Quick answer']) expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('offers nothing while it is not the active card', () => {
    render(<ResearchEstimateCard card={{ type: 'research_estimate', text: 'x' }} active={false} onStart={vi.fn()} onQuick={vi.fn()} />);
    expect((screen.getByRole('button', { name: 'Start' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the research progress line', () => {
  const events = [
    { step: 'search', label: 'Searching the web' },
    { step: 'read', label: 'Reading the city page', source: 'city.example' },
    { step: 'read', label: 'Reading the city page again for dates', source: 'city.example' },
  ];

  it('folds repeated steps into one line with the newest label, and Stop asks to stop', () => {
    const onStop = vi.fn();
    render(<ResearchProgress events={events} startedAt={Date.now() - 5000} running onStop={onStop} />);
    const feed = screen.getByRole('region', { name: 'Checking this thoroughly' });
    expect(feed.textContent).toContain('Reading the city page again for dates');
    expect(feed.textContent?.match(/Reading the city page/g)?.length).toBe(1);
    fireEvent.click(screen.getByRole('button', { name: 'Stop the research' }));
    expect(onStop).toHaveBeenCalledTimes(1);
  });

  it('has no Stop once the run ended', () => {
    render(<ResearchProgress events={events} startedAt={Date.now() - 5000} running={false} onStop={vi.fn()} />);
    expect(screen.queryByRole('button', { name: 'Stop the research' })).toBeNull();
  });
});

describe('the report and scan cards', () => {
  it('opens the Word file of a report without a PDF and saves each format', () => {
    const onOpen = vi.fn();
    const onSave = vi.fn();
    const card = { type: 'file', kind: 'research_report', name: 'Market study.DOCX', size: 300, formats: [{ format: 'docx', upload_id: 'w' }, { format: 'md', upload_id: 'm' }] };
    render(<ResearchReportCard card={card} onOpen={onOpen} onSave={onSave} />);
    expect(screen.getByText('Market study')).toBeTruthy();
    expect(screen.getByText('Research report · 1 KB')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save as Markdown' }));
    expect(onOpen).toHaveBeenCalledWith('w');
    expect(onSave).toHaveBeenCalledWith('m');
  });

  const scan = { type: 'scan_estimate', handle: 'trader', line: 'Reads recent calls.', posts: 40, days_after: 7, posts_to_fetch: 40, cached_posts: 12, status: 'waiting' };

  it('keeps Start scan after a failed start and shows why', async () => {
    fakeFetch(json({ detail: 'The X API key is missing.' }, 400));
    render(<AnalystScanCard card={scan} conversationId="c1" messageId="m1" index={0} onStarted={vi.fn()} />);
    expect(screen.getByText('40 posts (12 already read)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start scan' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The X API key is missing.');
    expect(screen.getByRole('button', { name: 'Start scan' })).toBeTruthy();
  });

  it('starts once, tells the task list and the screen', async () => {
    const calls = fakeFetch(json({ status: 'started' }, 201));
    const onStarted = vi.fn();
    const changed = vi.fn();
    window.addEventListener('korvi:tasks-changed', changed);
    render(<AnalystScanCard card={scan} conversationId="c1" messageId="m1" index={2} onStarted={onStarted} />);
    fireEvent.click(screen.getByRole('button', { name: 'Start scan' }));
    await waitFor(() => expect(onStarted).toHaveBeenCalledTimes(1));
    expect(changed).toHaveBeenCalledTimes(1);
    expect(JSON.parse(String(calls.mock.calls[0][1]?.body))).toMatchObject({ conversation_id: 'c1', handle: 'trader', message_id: 'm1', card_index: 2 });
    expect(screen.getByRole('status').textContent).toContain('Started.');
    window.removeEventListener('korvi:tasks-changed', changed);
  });
});
