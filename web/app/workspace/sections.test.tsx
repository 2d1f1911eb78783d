import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FilesSection } from './FilesSection';
import { MemorySection } from './Sections';
import { useSectionsRefresh } from './useWorkspace';
import { api } from '../../core/apiTable';

vi.mock('../../core/apiTable', () => ({
  api: {
    profile: vi.fn(async () => [{ id: 'f1', content: 'Likes tea' }, { id: 'f2', content: 'Lives in Porto' }]),
    projectMemory: vi.fn(async () => ({
      notes: [{ id: 'n1', content: 'Budget is tight' }],
      files: [
        { id: 'p1', name: 'brief.pdf', caption: 'The client brief' },
        { id: 'p2', name: 'call.m4a', extraction_status: 'processing', progress: 'Listening · 20%' },
        { id: 'p3', name: 'plain.txt' },
      ],
    })),
  },
}));

const settle = () => act(async () => {});

beforeEach(() => localStorage.clear());
afterEach(cleanup);

/** Sections remember being open for the page, so only a folded one is pressed. */
function open(name: string) {
  const toggle = screen.getByRole('button', { name });
  if (toggle.getAttribute('aria-expanded') === 'false') fireEvent.click(toggle);
}

describe('workspace sections', () => {
  it('Files: a chat file toggles its attachment and each file says where it is', async () => {
    const onToggleAttach = vi.fn();
    const files = [
      { id: 'a', name: 'notes.txt' },
      { id: 'b', name: 'scan.pdf', extraction_status: 'processing', progress: 'Reading page 2' },
      { id: 'c', name: 'broken.doc', status: 'error' },
    ];
    render(<FilesSection files={files} attachmentIds={['a']} onToggleAttach={onToggleAttach} projectId="p" privateChat={false} refreshKey={0} onAllProjectFiles={() => {}} />);
    await settle();
    open('Files');
    const states = [...document.querySelectorAll('button.ws-file')].map((b) => [b.getAttribute('title'), b.textContent]);
    expect(states).toEqual([
      ['Attached to your next message (click to remove)', 'notes.txtAttached'],
      ['Attach to your next message', 'scan.pdfReading page 2'],
      ['Attach to your next message', "broken.docCouldn't be read"],
    ]);
    fireEvent.click(screen.getByTitle('Attached to your next message (click to remove)'));
    expect(onToggleAttach).toHaveBeenCalledWith('a');
    const project = [...document.querySelectorAll('li.ws-file')].map((li) => li.textContent);
    expect(project).toEqual(['brief.pdfThe client brief', 'call.m4aListening · 20%', 'plain.txtKorvi can use this in this project']);
  });

  it('Files: a private chat shows no project files', async () => {
    render(<FilesSection files={[]} attachmentIds={[]} onToggleAttach={() => {}} projectId="p" privateChat refreshKey={0} onAllProjectFiles={() => {}} />);
    await settle();
    open('Files');
    expect(screen.getByText('Drop files on the chat or use + to attach them.')).toBeTruthy();
    expect(screen.queryByText('Project files')).toBeNull();
  });

  it('Memory: counts what Korvi knows and the suggestions waiting, and says nothing is used in a private chat', async () => {
    const { rerender } = render(<MemorySection projectId="p" privateChat={false} suggestions={1} refreshKey={0} />);
    await settle();
    open('Memory');
    expect(screen.getByText('2 facts about you · 1 notes for this project')).toBeTruthy();
    expect(screen.getByText('1 suggestion to review')).toBeTruthy();
    rerender(<MemorySection projectId="p" privateChat suggestions={1} refreshKey={0} />);
    expect(screen.getByText(/Private chat: Korvi isn't using your memory here/)).toBeTruthy();
  });

  it('Memory reads again when a dialog that may have changed it closes', async () => {
    function Panel({ dialogOpen }: { dialogOpen: boolean }) {
      return <MemorySection projectId="p" privateChat={false} suggestions={0} refreshKey={useSectionsRefresh(dialogOpen)} />;
    }
    const reads = vi.mocked(api.profile);
    reads.mockClear();
    const { rerender } = render(<Panel dialogOpen={false} />);
    await settle();
    rerender(<Panel dialogOpen />);
    await settle();
    expect(reads).toHaveBeenCalledTimes(1);
    rerender(<Panel dialogOpen={false} />);
    await settle();
    expect(reads).toHaveBeenCalledTimes(2);
  });
});
