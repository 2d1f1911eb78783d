import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../../core/apiTable';
import { ConfirmProvider } from '../../../core/confirm';
import { FilesBrowser } from './FilesBrowser';
import { fileKind } from './filesBrowser';

vi.mock('../../../core/apiTable', () => ({ api: { allFiles: vi.fn(), saveFile: vi.fn(), moveFile: vi.fn(), deleteFile: vi.fn() } }));
const allFiles = vi.mocked(api.allFiles);

const FILES = [
  { id: 'f1', name: 'notes.txt', origin: 'uploaded', project_id: 'g', project_is_general: true, size: 2048 },
  { id: 'f2', name: 'plan.pdf', origin: 'korvi', project_id: 'p2', project_name: 'Beta' },
  { id: 'f3', name: 'logo.zip', origin: 'project', project_id: 'p1', project_name: 'Alpha' },
];

describe('files browser', () => {
  afterEach(cleanup);

  it.each([
    [{ id: 'a', origin: 'korvi' }, 'artifact'],
    [{ id: 'a', origin: 'project' }, 'project'],
    [{ id: 'a', source: 'project' }, 'project'],
    [{ id: 'a', origin: 'uploaded' }, 'upload'],
  ])('calls %o a file of kind %s', (f, kind) => {
    expect(fileKind(f)).toBe(kind);
  });

  it('groups the files by project with Everyday chats last, and saves one to Downloads', async () => {
    allFiles.mockResolvedValue(FILES);
    vi.mocked(api.saveFile).mockResolvedValue({});
    render(<FilesBrowser projects={[]} onClose={() => {}} onView={() => {}} />);
    await act(async () => {});
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['Alpha', 'Beta', 'Everyday chats']);
    fireEvent.click(screen.getAllByLabelText('Download')[1]);
    await act(async () => {});
    expect(api.saveFile).toHaveBeenCalledWith('artifact', 'f2');
    expect(screen.getByRole('status').textContent).toBe('Saved to Downloads as plan.pdf.');
  });

  it('tells the screen after a file was deleted or moved, and not after a failure', async () => {
    allFiles.mockResolvedValue(FILES);
    vi.mocked(api.deleteFile).mockRejectedValueOnce(new Error('500: nope')).mockResolvedValue({});
    vi.mocked(api.moveFile).mockResolvedValue({});
    const onChanged = vi.fn();
    render(
      <ConfirmProvider>
        <FilesBrowser projects={[{ id: 'p9', name: 'Gamma' }]} onClose={() => {}} onView={() => {}} onChanged={onChanged} />
      </ConfirmProvider>,
    );
    await act(async () => {});
    const confirmDelete = async () => {
      fireEvent.click(screen.getAllByLabelText('Delete')[0]);
      await act(async () => {});
      fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
      await act(async () => {});
    };
    await confirmDelete();
    expect(onChanged).not.toHaveBeenCalled();
    await confirmDelete();
    expect(onChanged).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getAllByLabelText('Move')[0]);
    fireEvent.change(screen.getByLabelText('Move to project'), { target: { value: 'p9' } });
    await act(async () => {});
    expect(onChanged).toHaveBeenCalledTimes(2);
  });

  it('asks again with the origin filter and says when Korvi made nothing', async () => {
    allFiles.mockResolvedValueOnce(FILES).mockResolvedValueOnce([]);
    render(<FilesBrowser projects={[]} onClose={() => {}} onView={() => {}} />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: 'Made by Korvi' }));
    await act(async () => {});
    expect(allFiles).toHaveBeenLastCalledWith(null, 'korvi');
    expect(screen.getByText('Nothing made by Korvi here yet.')).toBeTruthy();
  });
});
