import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/apiTable';
import { ProjectPage } from './ProjectPage';

vi.mock('../core/apiTable', () => ({ api: { conversations: vi.fn() } }));
const conversations = vi.mocked(api.conversations);

afterEach(() => {
  cleanup();
  conversations.mockReset();
});

function page() {
  const onOpenChat = vi.fn();
  const onOpen = vi.fn();
  render(<ProjectPage project={{ id: 'p1', name: 'Garden' }} onClose={() => {}} onOpenChat={onOpenChat} onOpen={onOpen} />);
  return { onOpenChat, onOpen, chats: () => screen.getByRole('region', { name: 'Chats' }) };
}

describe("a project's page", () => {
  it("lists the project's chats and opens one", async () => {
    conversations.mockResolvedValue([
      { id: 'c1', title: 'Seeds to buy' },
      { id: 'c2', title: 'New conversation' },
    ]);
    const { onOpenChat, chats } = page();
    expect(screen.getByRole('dialog', { name: 'Garden' })).toBeTruthy();
    await within(chats()).findByRole('button', { name: 'Seeds to buy' });
    expect(within(chats()).getAllByRole('button').map((b) => b.textContent)).toEqual(['Seeds to buy', 'New chat']);
    expect(conversations).toHaveBeenCalledWith('p1');
    fireEvent.click(within(chats()).getByRole('button', { name: 'Seeds to buy' }));
    expect(onOpenChat).toHaveBeenCalledWith('c1');
  });

  it('says when the project has no chats, and offers another try when they could not be loaded', async () => {
    conversations.mockRejectedValueOnce(new Error('503: Busy right now.')).mockResolvedValueOnce([]);
    const { chats } = page();
    await within(chats()).findByText('Busy right now.', { exact: false });
    fireEvent.click(within(chats()).getByRole('button', { name: 'Try again' }));
    await within(chats()).findByText('No chats in Garden yet.');
  });

  it("opens the project's files, memory, connections and skills as its menu does", async () => {
    conversations.mockResolvedValue([]);
    const { onOpen } = page();
    for (const name of ['Files', 'What Korvi remembers', 'Google account', 'Websites, stores & home', 'Skills in this project'])
      fireEvent.click(screen.getByRole('button', { name }));
    expect(onOpen.mock.calls.map(([item]) => item)).toEqual(['files', 'memory', 'google', 'sites', 'skills']);
  });
});
