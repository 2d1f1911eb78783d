import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChatHeader, type ChatHeaderProps, headerTitle } from './ChatHeader';

afterEach(cleanup);

function ui(over: Partial<ChatHeaderProps>) {
  const props: ChatHeaderProps = {
    conversation: { id: 'c1', title: 'Budget' },
    agentRunning: false,
    replying: false,
    onStopAgent: vi.fn(),
    moveTargets: [
      { id: 'g', label: 'Chats (no project)' },
      { id: 'p', label: 'Garden' },
    ],
    onMove: vi.fn(),
    onNewPrivate: vi.fn(),
    onLeavePrivate: vi.fn(),
    ...over,
  };
  render(<ChatHeader {...props} />);
  fireEvent.click(screen.getByRole('button', { name: /Korvi/ }));
  return props;
}

describe('chat header', () => {
  it.each([
    [{ id: 'a', title: 'New conversation' }, 'New chat'],
    [{ id: 'a', title: 'Initial conversation' }, 'New chat'],
    [{ id: 'a', title: 'Taxes', is_private: true }, 'Private chat'],
    [{ id: 'a', title: 'Taxes' }, 'Taxes'],
  ])('%j is called %s', (c, title) => {
    expect(headerTitle(c)).toBe(title);
  });

  it('moves the chat to a target from the assistant menu, or starts a private chat', () => {
    const p = ui({});
    fireEvent.click(screen.getByRole('menuitem', { name: 'Garden' }));
    expect(p.onMove).toHaveBeenCalledWith('p');
    fireEvent.click(screen.getByRole('button', { name: /Korvi/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: /New private chat/ }));
    expect(p.onNewPrivate).toHaveBeenCalled();
  });

  it('in a private chat offers only leaving it, with the note that nothing is saved', () => {
    const p = ui({ conversation: { id: 'c1', title: 'x', is_private: true } });
    expect(screen.queryByRole('menuitem', { name: 'Garden' })).toBeNull();
    fireEvent.click(screen.getByRole('menuitem', { name: /Leave private chat/ }));
    expect(p.onLeavePrivate).toHaveBeenCalled();
    expect(screen.getByTestId('private-note').textContent).toContain("This chat isn't saved");
  });

  it('offers Stop agent while a run goes, disabled while a reply runs', () => {
    ui({ agentRunning: true, replying: true });
    expect((screen.getByRole('button', { name: 'Stop agent' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
