// The cloud browser tabs of each chat, kept by the main screen. Pure operations: each returns a
// new state and leaves the one it was given alone.

export interface BrowserTab {
  /** The cloud task the tab shows. */
  id: string;
  ended: boolean;
}

export interface ChatTabs {
  tabs: readonly BrowserTab[];
  active: string | null;
}

export type TabState = Readonly<Record<string, ChatTabs>>;

/** A chat holds at most this many cloud browsers; opening one more drops the oldest. */
export const MAX_TABS = 8;
/** The key of a private or not yet saved chat. */
export const UNSAVED_CHAT = '__new__';

export const NO_TABS: ChatTabs = { tabs: [], active: null };

export function tabsKey(conversation: { id?: unknown; is_private?: unknown } | null | undefined): string {
  if (!conversation || conversation.is_private === true || conversation.id === undefined || conversation.id === null || conversation.id === '') return UNSAVED_CHAT;
  return String(conversation.id);
}

export function openTab(state: TabState, key: string, id: string): TabState {
  const chat = state[key] ?? NO_TABS;
  const tabs = chat.tabs.some((t) => t.id === id) ? chat.tabs : [...chat.tabs, { id, ended: false }].slice(-MAX_TABS);
  return { ...state, [key]: { tabs, active: id } };
}

export function selectTab(state: TabState, key: string, id: string): TabState {
  const chat = state[key];
  if (!chat || !chat.tabs.some((t) => t.id === id)) return state;
  return { ...state, [key]: { ...chat, active: id } };
}

export function markEnded(state: TabState, id: string): TabState {
  const out: Record<string, ChatTabs> = {};
  for (const [key, chat] of Object.entries(state)) out[key] = { ...chat, tabs: chat.tabs.map((t) => (t.id === id ? { ...t, ended: true } : t)) };
  return out;
}

export function closeTab(state: TabState, key: string, id: string): TabState {
  const chat = state[key];
  if (!chat) return state;
  const tabs = chat.tabs.filter((t) => t.id !== id);
  const active = chat.active === id ? (tabs[tabs.length - 1]?.id ?? null) : chat.active;
  return { ...state, [key]: { tabs, active } };
}

export function closeAllTabs(state: TabState, key: string): TabState {
  return { ...state, [key]: NO_TABS };
}

/** The tab whose view is shown: the active one, else the last. */
export function shownTab(chat: ChatTabs): BrowserTab | null {
  return chat.tabs.find((t) => t.id === chat.active) ?? chat.tabs[chat.tabs.length - 1] ?? null;
}
