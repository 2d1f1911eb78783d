import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChatChoicesStore, type PlusData } from './choices';
import { PlusMenu, type PlusMenuProps } from './PlusMenu';

const DATA: PlusData = {
  skills: [{ id: 's1', title: 'Tidy notes', on: true }],
  connectors: [
    { id: 'web_search', on: true },
    { id: 'mail', name: 'Mail', on: false },
  ],
  projects: [{ id: 'p2', name: 'Garden' }],
  project_id: 'p1',
};

function open(load: () => Promise<PlusData>, extra: Partial<PlusMenuProps> = {}) {
  const store = new ChatChoicesStore({ load, save: vi.fn(async () => ({})) }, 'c1');
  render(
    <PlusMenu store={store} disabled={false} uploading={false} privateChat={false} chatOpen onPickFiles={() => {}} onPickFolder={() => {}} {...extra} />,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Add to this chat' }));
  return store;
}

const flush = () => act(async () => {});

describe('the + menu', () => {
  afterEach(cleanup);

  it.each([
    ['Skills', 'Web search for this chat'],
    ['Connectors', 'Mail for this chat'],
  ])('the %s submenu of a menu that failed to load says so and loads again on Try again', async (name, loadedSwitch) => {
    const load = vi.fn<() => Promise<PlusData>>().mockRejectedValueOnce(new Error('503: down')).mockResolvedValue(DATA);
    open(load);
    await flush();
    fireEvent.click(screen.getByRole('menuitem', { name: new RegExp(`^${name}`) }));
    expect(screen.queryByText('Loading…')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe("The menu couldn't load. Try again.");

    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await flush();
    expect(load).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('switch', { name: loadedSwitch })).toBeTruthy();
  });

  it('reads the new chat\'s choices when the chat changes while the menu is open', async () => {
    const props = { disabled: false, uploading: false, privateChat: false, chatOpen: true, onPickFiles: () => {}, onPickFolder: () => {} };
    const first = new ChatChoicesStore({ load: vi.fn(async () => DATA), save: vi.fn() }, 'c1');
    const { rerender } = render(<PlusMenu store={first} {...props} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add to this chat' }));
    await flush();
    fireEvent.click(screen.getByRole('menuitem', { name: /^Connectors/ }));
    const load = vi.fn(async () => DATA);
    rerender(<PlusMenu store={new ChatChoicesStore({ load, save: vi.fn() }, 'c2')} {...props} />);
    await flush();
    expect(load).toHaveBeenCalledWith('c2');
    expect(screen.getByRole('switch', { name: 'Mail for this chat' })).toBeTruthy();
  });

  it('opens the skills dialog from Manage skills… and moves the chat from the project list', async () => {
    const onManageSkills = vi.fn();
    const onMoveChat = vi.fn(async () => {});
    const load = vi.fn(async () => DATA);
    open(load, { onManageSkills, onMoveChat });
    await flush();
    fireEvent.click(screen.getByRole('menuitem', { name: /^Skills/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Manage skills…' }));
    expect(onManageSkills).toHaveBeenCalledTimes(1);
    // Choosing a skill action closes the menu.
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Add to this chat' }));
    await flush();
    fireEvent.click(screen.getByRole('menuitem', { name: /^Projects/ }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Garden' }));
    await flush();
    expect(onMoveChat).toHaveBeenCalledWith('p2');
    // The menu is read again after the move.
    expect(load).toHaveBeenCalledTimes(3);
  });
});
