import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../core/native.testkit';
import { AgentCard } from './cards';
import { FileViewer } from './files/FileViewer';
import { createProgressPoller } from './tasks/progressPoller';
import { TaskProgressCard } from './tasks/TaskCards';
import { markFileSetsShown } from './tasks/shownFileSets';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

/** A backend answering by "METHOD path"; every call is recorded. */
function backend(answer: (call: string) => Response) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const call = `${init.method ?? 'GET'} ${url}`;
      calls.push(call);
      return answer(call);
    }),
  );
  return calls;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('file cards', () => {
  it('saves under the name the backend chose and says so', async () => {
    const calls = backend(() => json({ name: 'report (2).pdf' }));
    render(<AgentCard card={{ type: 'file', artifact_id: 'a 1', name: 'report.pdf', content_type: 'application/pdf', kind_label: 'PDF', size_bytes: 1536 }} />);
    expect(screen.getByTestId('file-card').textContent).toContain('PDF · 2 KB');
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await screen.findByText('Saved to Downloads as report (2).pdf');
    expect(calls).toEqual(['POST /v1/viewer/artifact/a%201/save']);
  });

  it('says so when the desktop showed a program instead of opening it', async () => {
    const calls = backend(() => json({ done: 'revealed', note: 'Korvi doesn’t open programs. It showed the file in your file manager instead.' }));
    render(<AgentCard card={{ type: 'file', artifact_id: 'a1', name: 'setup.sh', content_type: 'application/x-sh' }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    await screen.findByText('Korvi doesn’t open programs. It showed the file in your file manager instead.');
    expect(calls).toEqual(['POST /v1/viewer/artifact/a1/open']);
  });

  it('offers Open instead of View for what the app cannot show, and shows its failure', async () => {
    backend(() => json({ detail: 'That file type is not opened from here.' }, 400));
    const seen = vi.fn();
    window.addEventListener('korvi:view-file', seen);
    render(<AgentCard card={{ type: 'file', upload_id: 'u1', name: 'song.kar', content_type: 'audio/midi' }} />);
    expect(screen.queryByRole('button', { name: 'View' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    await screen.findByText('That file type is not opened from here.');
    expect(seen).not.toHaveBeenCalled();
    window.removeEventListener('korvi:view-file', seen);
  });

  it('lists a batch with its skipped items and makes the zip once', async () => {
    backend(() => json({ zip: { artifact_id: 'z', name: 'All files.zip', content_type: 'application/zip' } }));
    render(
      <AgentCard
        card={{
          type: 'file_set',
          set_id: 's1',
          title: 'Posters',
          count: 2,
          size_bytes: 1_572_864,
          files: [{ artifact_id: 'a1', name: 'one.png', content_type: 'image/png' }],
          skipped: [{ title: 'Three', state: 'cancelled' }, { title: 'Four', state: 'failed' }],
          zip: null,
        }}
      />,
    );
    screen.getByRole('region', { name: 'Posters: 2 files, 1.5 MB' });
    expect(screen.getByRole('list').textContent).toBe("Three: cancelledFour: wasn't made");
    fireEvent.click(screen.getByRole('button', { name: 'Save all as zip' }));
    await screen.findByText('All files.zip');
    expect(screen.queryByRole('button', { name: 'Save all as zip' })).toBeNull();
  });
});

describe('progress cards', () => {
  beforeEach(() => vi.useFakeTimers());

  it('share one request every 2 s between overlapping cards', async () => {
    const calls = backend(() => json({ tasks: [{ id: 'a', state: 'working', title: 'A' }, { id: 'b', state: 'waiting', title: 'B' }] }));
    const poller = createProgressPoller((ids) => fetch(`/v1/tasks/progress?ids=${ids.join(',')}`).then((r) => r.json()));
    render(
      <>
        <TaskProgressCard card={{ type: 'task_progress', task_ids: ['a', 'b'] }} poller={poller} />
        <TaskProgressCard card={{ type: 'task_progress', task_ids: ['b'] }} poller={poller} />
      </>,
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    const start = calls.length;
    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(calls.length - start).toBe(3);
    expect(screen.getAllByTestId('task-progress-card')).toHaveLength(2);
  });

  it('shows a finished batch as its files until the file-set card is on screen, reloading meanwhile for a while', async () => {
    backend(() => json({ tasks: [{ id: 'a', state: 'done', title: 'A', file: { artifact_id: 'f', name: 'a.txt', content_type: 'text/plain' } }] }));
    const poller = createProgressPoller((ids) => fetch(`/v1/tasks/progress?ids=${ids.join(',')}`).then((r) => r.json()));
    const reload = vi.fn();
    render(<TaskProgressCard card={{ type: 'task_progress', task_ids: ['a'], set_id: 'batch-1' }} poller={poller} onReloadMessages={reload} />);
    await vi.waitFor(() => expect(screen.getByTestId('file-card').textContent).toContain('a.txt'));
    await vi.waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(reload).toHaveBeenCalledTimes(3);
    await act(() => vi.advanceTimersByTimeAsync(600_000));
    expect(reload).toHaveBeenCalledTimes(30);
    act(() => markFileSetsShown(['batch-1']));
    expect(screen.queryByTestId('file-card')).toBeNull();
  });
});

describe('the file viewer', () => {
  it.each([
    [{ mode: 'text', text: 'hello', name: 'a.txt' }, 'pre'],
    [{ mode: 'html', html: '<p>x</p>', name: 'a.html' }, 'iframe[sandbox=""]'],
    [{ mode: 'image', url: '/artifacts/a%20b.png', name: 'a b.png' }, 'img[src*="/artifacts/a%20b.png"]'],
    [{ mode: 'pdf', url: '/artifacts/r.pdf', name: 'r.pdf' }, '[data-testid="viewer-pdf-note"]'],
  ])('shows %o', async (reply, selector) => {
    backend(() => json(reply));
    const { container } = render(<FileViewer target={{ kind: 'artifact', id: 'x', name: reply.name }} onClose={() => {}} />);
    await screen.findByRole('region', { name: `Viewing ${reply.name}` });
    await vi.waitFor(() => expect(container.querySelector(selector)).not.toBeNull());
  });

  it.each([
    ['a browser with a PDF viewer', false, true, 'iframe'],
    ['a browser without one', false, false, 'note'],
    ['the app window, which claims one', true, true, 'note'],
  ])('in %s draws a PDF in a %s', async (_where, inShell, pdfViewerEnabled, shown) => {
    vi.stubGlobal('navigator', { ...navigator, pdfViewerEnabled });
    if (inShell) installFakeShell(() => ({ ok: true, value: null }));
    const calls = backend((call) => json(call.startsWith('GET') ? { mode: 'pdf', url: '/uploads/u/r.pdf', name: 'r.pdf' } : { done: 'opened' }));
    const { container } = render(<FileViewer target={{ kind: 'upload', id: 'u 1', name: 'r.pdf' }} onClose={() => {}} />);
    await screen.findByText('r.pdf');
    await vi.waitFor(() => expect(container.querySelector('iframe, [data-testid="viewer-pdf-note"]')).not.toBeNull());
    expect(container.querySelector('iframe') !== null).toBe(shown === 'iframe');
    if (shown === 'note') {
      fireEvent.click(screen.getByRole('button', { name: 'Open' }));
      await vi.waitFor(() => expect(calls).toContain('POST /v1/viewer/upload/u%201/open'));
    }
    removeFakeShell();
  });
});
