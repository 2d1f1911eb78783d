import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { MemoryImport } from './MemoryImport';
import { MemorySection } from './MemorySection';
import { MemoryManager, REPOLL_MS } from './MemoryManager';

vi.mock('../../core/apiTable', () => ({
  api: {
    memoryImportPrompt: vi.fn(async () => ({ prompt: 'List what you know about me.' })),
    memoryImportPropose: vi.fn(async () => ({
      candidates: [
        { id: 'c1', content: 'Works in Lisbon' },
        { id: 'c2', content: 'Likes short answers' },
      ],
      skipped: { sensitive: 2, duplicates: 1 },
    })),
    memoryImportSave: vi.fn(async () => ({ saved: [{ id: 'm1' }, { id: 'm2' }] })),
    profile: vi.fn(async () => []),
    projectMemory: vi.fn(async () => ({ notes: [], work_logs: [], files: [{ id: 'f', name: 'a.pdf', size_bytes: 10, extraction_status: 'processing' }] })),
  },
}));

const settle = () => act(async () => {});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('memory import', () => {
  it('saves only what is ticked and names what was left out', async () => {
    render(<MemoryImport />);
    fireEvent.click(screen.getByRole('button', { name: 'Import…' }));
    await settle();
    fireEvent.change(screen.getByLabelText("The other assistant's answer"), { target: { value: '- Works in Lisbon' } });
    fireEvent.click(screen.getByRole('button', { name: 'Find memories' }));
    await settle();
    expect(screen.getByText('3 lines were left out: 2 sensitive, 1 repeats.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save to memory' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Tick all' }));
    expect(screen.getByRole('button', { name: 'Untick all' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save 2 to memory' }));
    await settle();
    expect(api.memoryImportSave).toHaveBeenCalledWith('- Works in Lisbon', ['c1', 'c2']);
    expect(screen.getByText('Saved 2 memories.')).toBeTruthy();
  });

  it.each([
    ['search_past_chats', 'Search and reference past chats', 'Private chats are never searched.'],
    ['make_memories', 'Make memories from chats', 'with a note and an Undo under the reply.'],
    ['sensitive_memory', 'Include sensitive topics in memory', 'Off by default.'],
  ])('shows the %s switch as “%s”, kept but disabled while memory is off, saving when on', (field, title, detail) => {
    const off = { values: { [field]: true }, save: vi.fn(), memoryOn: false, setMemoryOn: vi.fn() };
    const { rerender } = render(<MemorySection host={off} />);
    const row = screen.getByRole('switch', { name: title }) as HTMLButtonElement;
    expect(row.disabled).toBe(true);
    expect(row.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText(detail, { exact: false })).toBeTruthy();
    const on = { ...off, memoryOn: true };
    rerender(<MemorySection host={on} />);
    fireEvent.click(screen.getByRole('switch', { name: title }));
    expect(on.save).toHaveBeenCalledWith(field, false);
  });
});

describe('memory manager', () => {
  it('fetches the project again while a file is still being read', async () => {
    vi.useFakeTimers();
    render(<MemoryManager projects={[{ id: 'p1', name: 'Work' }]} onClose={() => {}} />);
    await settle();
    const calls = vi.mocked(api.projectMemory).mock.calls.length;
    await act(async () => vi.advanceTimersByTime(REPOLL_MS));
    expect(vi.mocked(api.projectMemory).mock.calls.length).toBe(calls + 1);
  });
});
