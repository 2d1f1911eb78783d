import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Conversation } from '../types';
import { bellBadge, dayGroups, listedProjects, projectChats } from './groups';
import { conversationBadge } from './chatMark';
import { Sidebar, type SidebarActions, type SidebarProps } from './Sidebar';
import { SEARCH_DELAY_MS } from './useChatSearch';

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function actions(over: Partial<SidebarActions> = {}): SidebarActions {
  return {
    open: vi.fn(),
    openById: vi.fn(),
    newChat: vi.fn(),
    selectProject: vi.fn(),
    createProject: vi.fn(),
    deleteProject: vi.fn(),
    rename: vi.fn(),
    move: vi.fn(),
    archive: vi.fn(async () => true),
    remove: vi.fn(),
    reload: vi.fn(),
    search: vi.fn(async () => []),
    fetchAllTasks: vi.fn(async () => []),
    openTask: vi.fn(),
    deleteTasks: vi.fn(),
    openBell: vi.fn(),
    ...over,
  };
}

const chat = (id: string, title: string): Conversation => ({ id, title, project_id: 'g', created_at: new Date().toISOString() });

function ui(a: SidebarActions, over: Partial<SidebarProps> = {}) {
  render(
    <Sidebar
      collapsed={false}
      onToggle={vi.fn()}
      searchRef={{ current: null }}
      projects={[{ id: 'g', name: 'Everyday chats', is_general: true }]}
      activeProjectId="g"
      conversations={[chat('c1', 'Groceries'), chat('c2', 'Tax return')]}
      everyday={[]}
      archived={[]}
      openId="c1"
      listFailed={false}
      tasks={[]}
      taskTotal={0}
      bellCount={0}
      actions={a}
      {...over}
    />,
  );
  const box = () => screen.getByRole('searchbox', { name: 'Search chats (Ctrl+K)' });
  return { type: (text: string) => fireEvent.change(box(), { target: { value: text } }) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('chat search', () => {
  it('sends one search for three quick letters', async () => {
    const a = actions();
    const { type } = ui(a);
    type('t');
    await tick(SEARCH_DELAY_MS / 2);
    type('ta');
    await tick(SEARCH_DELAY_MS / 2);
    type('tax');
    await tick(SEARCH_DELAY_MS - 1);
    expect(a.search).not.toHaveBeenCalled();
    await tick(1);
    expect(a.search).toHaveBeenCalledTimes(1);
    expect(a.search).toHaveBeenCalledWith('tax', expect.any(AbortSignal));
  });

  it('cancels the search still out for an older text and drops its late answer', async () => {
    let answerOld: (v: unknown) => void = () => {};
    const signals: Record<string, AbortSignal> = {};
    const search = vi.fn((text: string, signal?: AbortSignal) => {
      if (signal) signals[text] = signal;
      return text === 'gro' ? new Promise((r) => (answerOld = r)) : Promise.resolve([{ id: 'c9', title: 'Grocery budget', snippet: 'milk and eggs' }]);
    });
    const a = actions({ search });
    const { type } = ui(a);
    type('gro');
    await tick(SEARCH_DELAY_MS);
    expect(signals.gro?.aborted).toBe(false);
    type('groc');
    expect(signals.gro?.aborted).toBe(true);
    await tick(SEARCH_DELAY_MS);
    expect(screen.getByText('Grocery budget')).toBeTruthy();
    expect(signals.groc?.aborted).toBe(false);
    await act(async () => answerOld([{ id: 'c0', title: 'Old answer' }]));
    expect(screen.queryByText('Old answer')).toBeNull();
    fireEvent.click(screen.getByText('Grocery budget'));
    expect(a.openById).toHaveBeenCalledWith('c9');
    expect((screen.getByRole('searchbox') as HTMLInputElement).value).toBe('');
  });

  it('shows no failure for a cancelled search when the text comes back to it', async () => {
    let failOld: (e: unknown) => void = () => {};
    const search = vi.fn((text: string) =>
      text === 'ta' && search.mock.calls.length === 1 ? new Promise((_r, reject) => (failOld = reject)) : new Promise(() => {}),
    );
    const { type } = ui(actions({ search }));
    type('ta');
    await tick(SEARCH_DELAY_MS);
    type('tax');
    type('ta');
    await act(async () => failOld(new DOMException('aborted', 'AbortError')));
    expect(screen.getByTestId('search-results').textContent).not.toContain("Search didn't work");
  });

  it.each([
    ['no hits', async () => [], 'No chats match “zzz”.'],
    ['a failure', async () => Promise.reject(new Error('500: boom')), "Search didn't work just now."],
  ])('says so on %s', async (_name, search, text) => {
    ui(actions({ search: vi.fn(search) })).type('zzz');
    await tick(SEARCH_DELAY_MS);
    expect(screen.getByTestId('search-results').textContent).toContain(text);
  });
});

describe('archive and undo', () => {
  const archiveFirst = () => fireEvent.click(screen.getAllByRole('button', { name: 'Archive' })[0]);

  it('offers Undo for 8 seconds', async () => {
    const a = actions();
    ui(a);
    archiveFirst();
    await tick(0);
    expect(screen.getByTestId('undo-toast').textContent).toContain('Chat archived.');
    await tick(7999);
    expect(screen.queryByTestId('undo-toast')).not.toBeNull();
    await tick(1);
    expect(screen.queryByTestId('undo-toast')).toBeNull();
  });

  it('brings the chat back on Undo', async () => {
    const a = actions();
    ui(a);
    archiveFirst();
    await tick(3000);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    const archived = vi.mocked(a.archive).mock.calls[0];
    expect(archived[1]).toBe(true);
    expect(a.archive).toHaveBeenLastCalledWith(archived[0], false);
    expect(screen.queryByTestId('undo-toast')).toBeNull();
  });

  it('offers no Undo when archiving failed', async () => {
    ui(actions({ archive: vi.fn(async () => false) }));
    archiveFirst();
    await tick(0);
    expect(screen.queryByTestId('undo-toast')).toBeNull();
  });
});

describe('chat lists', () => {
  const now = new Date(2026, 2, 10, 9, 0);
  const local = (d: number, h: number, m = 0) => new Date(2026, 2, d, h, m).toISOString();

  it('groups by local day, newest first, placing chats without activity by creation', () => {
    const chats: Conversation[] = [
      { id: 'a', last_message_at: local(9, 23, 59) },
      { id: 'b', created_at: local(10, 0, 1) },
      { id: 'c', last_message_at: local(8, 12), created_at: local(10, 8) },
      { id: 'd', last_message_at: local(10, 8) },
    ];
    expect(dayGroups(chats, now).map((g) => [g.label, g.chats.map((c) => c.id)])).toEqual([
      ['Today', ['d', 'b']],
      ['Yesterday', ['a']],
      ['Earlier', ['c']],
    ]);
  });

  it('reads a time without a zone mark as UTC', () => {
    const utcMidday = '2026-03-10 12:00:00';
    expect(dayGroups([{ id: 'x', last_message_at: utcMidday }], new Date(Date.parse('2026-03-10T12:30:00Z')))[0].label).toBe('Today');
  });

  it('shows a folded project only its open chat, and nothing when that is not among its 12 newest', () => {
    const many = Array.from({ length: 14 }, (_, i) => ({ id: `k${i}`, last_message_at: local(9, i) }));
    expect(projectChats(many, true, 'k13').map((c) => c.id)).toEqual(['k13']);
    expect(projectChats(many, true, 'k0')).toEqual([]);
    expect(projectChats(many, false, 'k0')).toHaveLength(12);
  });

  it('lists named projects, the active one first, filtered by name', () => {
    const ps = [{ id: 'g', is_general: true, name: 'x' }, { id: 'p1', name: 'Garden' }, { id: 'p2', name: 'Taxes' }];
    expect(listedProjects(ps, 'p2', null).map((p) => p.id)).toEqual(['p2', 'p1']);
    expect(listedProjects(ps, 'p2', 'GAR').map((p) => p.id)).toEqual(['p1']);
  });

  it('caps the bell badge', () => {
    expect([bellBadge(99), bellBadge(100)]).toEqual(['99', '99+']);
  });
});

describe('files', () => {
  it('opens the files browser for every project from All files, and for one project from its menu', () => {
    const onAllFiles = vi.fn();
    const garden = { id: 'p1', name: 'Garden' };
    ui(actions(), { onAllFiles, projects: [{ id: 'g', name: 'Everyday chats', is_general: true }, garden] });
    fireEvent.click(screen.getByRole('button', { name: 'All files' }));
    expect(onAllFiles).toHaveBeenLastCalledWith();
    fireEvent.click(screen.getByRole('button', { name: 'Project actions' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Files' }));
    expect(onAllFiles).toHaveBeenLastCalledWith(garden);
  });
});

describe('tasks', () => {
  const task = (i: number, status: string, parent?: string) => ({ id: `t${i}`, title: `Task ${i}`, status, parent_task_id: parent });

  it('shows six top-level tasks with their status, Delete only when not running, and fetches the rest on demand', async () => {
    const tasks = [task(0, 'executing'), task(1, 'completed', 't0'), ...[2, 3, 4, 5, 6, 7].map((i) => task(i, i === 7 ? 'failed' : 'completed'))];
    const all = [...tasks, task(8, 'queued')];
    const a = actions({ fetchAllTasks: vi.fn(async () => all) });
    ui(a, { tasks, taskTotal: 8 });
    const rows = () => screen.getAllByTestId('task-row');
    expect(rows().map((r) => r.textContent?.replace(/Details|Delete/g, ''))).toEqual(['Task 0', 'Task 2', 'Task 3', 'Task 4', 'Task 5', 'Task 6']);
    expect(rows()[0].querySelector('.status-dot')?.getAttribute('title')).toBe('Running: Korvi is working on this now.');
    expect(rows()[0].textContent).not.toContain('Delete');
    expect(rows()[1].textContent).toContain('Delete');
    fireEvent.click(screen.getByRole('button', { name: 'Show all 8 tasks' }));
    await tick(0);
    expect(rows()).toHaveLength(8);
    expect(screen.getByRole('button', { name: 'Show fewer tasks' })).toBeTruthy();
  });
});

describe('chat marks', () => {
  const seenAt = Date.parse('2026-03-10T10:00:00Z');
  const later = '2026-03-10T11:00:00Z';
  const earlier = '2026-03-10T09:00:00Z';
  const c = { id: 'c', last_message_at: earlier };
  it.each([
    ['a running task', c, [{ id: 't', conversation_id: 'c', status: 'executing' }], seenAt, null, 'busy'],
    ['a running task in the open chat', c, [{ id: 't', conversation_id: 'c', status: 'queued' }], seenAt, 'c', 'busy'],
    ['a running sub-task only', c, [{ id: 't', conversation_id: 'c', status: 'executing', parent_task_id: 'p' }], seenAt, null, null],
    ['a failure since the last look', c, [{ id: 't', conversation_id: 'c', status: 'failed', updated_at: later }], seenAt, null, 'failed'],
    ['a failure before the last look', c, [{ id: 't', conversation_id: 'c', status: 'failed', updated_at: earlier }], seenAt, null, null],
    ['a failure in a chat never opened', c, [{ id: 't', conversation_id: 'c', status: 'failed', updated_at: earlier }], null, null, 'failed'],
    ['news since the last look', { id: 'c', last_message_at: later }, [], seenAt, null, 'unread'],
    ['news in the open chat', { id: 'c', last_message_at: later }, [], seenAt, 'c', null],
    ['news in a chat never opened', { id: 'c', last_message_at: later }, [], null, null, null],
  ])('%s', (_name, conv, tasks, seen, open, mark) => {
    expect(conversationBadge(conv, tasks, seen, open)).toBe(mark);
  });
});

describe('the chat context menu', () => {
  const rightClick = (title: string, x: number, y: number) =>
    fireEvent.contextMenu(screen.getByText(title).closest('[data-testid="chat-row"]') as Element, { clientX: x, clientY: y });
  const menu = () => screen.queryByRole('menu', { name: 'Chat context menu' });

  it.each([
    ['at the pointer', 300, 200, { left: '300px', top: '200px' }],
    ['inside the window near its lower right corner', 1020, 760, { left: `${window.innerWidth - 200}px`, top: `${window.innerHeight - 140}px` }],
  ])('opens %s', (_name, x, y, place) => {
    ui(actions());
    rightClick('Tax return', x, y);
    expect(menu()?.style.left).toBe(place.left);
    expect(menu()?.style.top).toBe(place.top);
  });

  it('shares the chat it was opened on, or copies it, as Markdown while Alt is held', () => {
    const shareChat = vi.fn();
    const copyChat = vi.fn();
    ui(actions({ shareChat, copyChat }));
    rightClick('Tax return', 10, 10);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Share chat…' }));
    expect(shareChat).toHaveBeenCalledWith(expect.objectContaining({ id: 'c2' }));
    expect(menu()).toBeNull();
    rightClick('Groceries', 10, 10);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Copy chat' }), { altKey: true });
    rightClick('Groceries', 10, 10);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Copy chat' }));
    expect(copyChat.mock.calls.map(([c, form]) => [c.id, form])).toEqual([
      ['c1', 'markdown'],
      ['c1', 'text'],
    ]);
  });

  it('renames the chat it was opened on, and walks its items with the keyboard, Escape going back to the row', () => {
    const rename = vi.fn();
    ui(actions({ rename }));
    rightClick('Tax return', 10, 10);
    const focused = () => document.activeElement?.textContent;
    fireEvent.keyDown(menu() as Element, { key: 'ArrowDown' });
    expect(focused()).toBe('Rename');
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowUp' });
    expect(focused()).toBe('Copy chat');
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(focused()).toContain('Tax return');
    rightClick('Tax return', 10, 10);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    const box = screen.getByRole('textbox', { name: 'Chat title' });
    fireEvent.change(box, { target: { value: 'Taxes 2026' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(rename).toHaveBeenCalledWith('c2', 'Taxes 2026');
  });

  it('closes on a press outside it and on the close-overlays request, and stays shut while selecting', () => {
    ui(actions());
    rightClick('Groceries', 10, 10);
    fireEvent.mouseDown(screen.getByRole('searchbox'));
    expect(menu()).toBeNull();
    rightClick('Groceries', 10, 10);
    act(() => void window.dispatchEvent(new Event('korvi:close-overlays')));
    expect(menu()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    rightClick('Groceries', 10, 10);
    expect(menu()).toBeNull();
  });
});

describe('imported chats', () => {
  it.each([
    ['claude', 'Imported from Claude'],
    ['other', 'Imported from a file'],
    ['someday', 'Imported from another app'],
  ])('names where a chat came from (%s)', (origin, title) => {
    ui(actions(), { conversations: [{ ...chat('c1', 'Old notes'), imported_from: origin }] });
    expect(screen.getByText('Imported').getAttribute('title')).toBe(title);
  });
});

describe('entries and menus of the sidebar', () => {
  it('opens the skills library, films, a project page on double-click, and the places menus', () => {
    const openSkills = vi.fn();
    const openFilms = vi.fn();
    const openPlace = vi.fn();
    const a = actions({ openSkills, openFilms, openProjectPage: vi.fn(), openPlace });
    const garden = { id: 'p1', name: 'Garden' };
    ui(a, { projects: [{ id: 'g', name: 'Everyday chats', is_general: true }, garden], packEntries: (c) => <button type="button">{c ? 'Pack icon' : 'Trading'}</button> });
    fireEvent.click(screen.getByRole('button', { name: 'Skills library' }));
    fireEvent.click(screen.getByRole('button', { name: 'Films' }));
    fireEvent.doubleClick(screen.getByText('Garden'));
    fireEvent.click(screen.getByRole('button', { name: 'More for Garden' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Google account' }));
    fireEvent.click(screen.getByRole('button', { name: 'More for Everyday chats' }));
    expect(screen.getByRole('menu', { name: 'Everyday chats' }).textContent).toContain('Skills for everyday chats');
    fireEvent.click(screen.getByRole('menuitem', { name: 'What Korvi remembers' }));
    expect(screen.getByRole('button', { name: 'Trading' })).toBeTruthy();
    expect([openSkills, openFilms].map((f) => f.mock.calls.length)).toEqual([1, 1]);
    expect(a.openProjectPage).toHaveBeenCalledWith(garden);
    expect(openPlace.mock.calls).toEqual([
      [garden, 'google'],
      [null, 'memory'],
    ]);
  });

  it('shows the schedules in place of the tasks while Scheduled is open', () => {
    ui(actions(), { schedules: [{ id: 's1', name: 'Weekly review' }], tasks: [{ id: 't1', title: 'Task 1', status: 'completed' }], taskTotal: 1 });
    const toggle = screen.getByRole('button', { name: /Scheduled/ });
    expect(toggle.textContent).toContain('1');
    fireEvent.click(toggle);
    expect(screen.getByTestId('schedule-list').textContent).toContain('Weekly review');
    expect(screen.queryAllByTestId('task-row')).toHaveLength(0);
  });

  it('in its collapsed form keeps the logo, the packs, All files, the bell and the compact account menu', () => {
    ui(actions(), { collapsed: true, onAllFiles: vi.fn(), user: { display_name: 'Sam', email: 's@x.org' }, packEntries: (c) => (c ? <button type="button">Pack icon</button> : null) });
    for (const name of ['Korvi', 'Pack icon', 'All files', '0 items waiting for you', 'Account menu for Sam'])
      expect(screen.getByRole(name === 'Korvi' ? 'img' : 'button', { name })).toBeTruthy();
  });
});
