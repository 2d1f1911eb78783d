import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadNews } from '../core/bridge';
import { DownloadsLine } from './DownloadsLine';

let tell: (news: DownloadNews) => void = () => {};
const listen = (handler: (news: DownloadNews) => void) => {
  tell = handler;
  return () => {};
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the downloads line', () => {
  it('shows each download as it goes and says where it landed, then goes', () => {
    render(<DownloadsLine listen={listen} />);
    expect(screen.queryByTestId('downloads-line')).toBeNull();
    act(() => tell({ id: 'd1', name: 'notes.txt', progress: 0, state: 'started' }));
    act(() => tell({ id: 'd2', name: 'plan.pdf', progress: 0.4, state: 'progress' }));
    act(() => tell({ id: 'd1', name: 'notes.txt', progress: 0.456, state: 'progress' }));
    expect(screen.getByTestId('downloads-line').textContent).toBe('Downloading “plan.pdf”… 40%Downloading “notes.txt”… 46%');
    act(() => tell({ id: 'd1', name: 'notes (1).txt', progress: 1, state: 'done' }));
    act(() => tell({ id: 'd2', name: 'plan.pdf', progress: 0.4, state: 'failed' }));
    expect(screen.getByTestId('downloads-line').textContent).toBe('“notes (1).txt” is in your Downloads folder.Couldn\'t download “plan.pdf”.');
    act(() => void vi.advanceTimersByTime(5000));
    expect(screen.getByTestId('downloads-line').textContent).toBe("Couldn't download “plan.pdf”.");
    act(() => void vi.advanceTimersByTime(3000));
    expect(screen.queryByTestId('downloads-line')).toBeNull();
  });
});
