// Page-wide state shared by many screens: folded sections and the theme. Each store is one object
// with change listeners and a version counter that screens subscribe to.

import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { setWindowTheme } from './bridge';
import { type Theme, THEME_KEY, pageStorage, readStorage, storedTheme, writeStorage } from './pageStorage';

export { type Theme, THEME_KEY, pageStorage, readStorage, removeStorage, storedTheme, writeStorage } from './pageStorage';

// ---- change notification ----

export class Notifier {
  private listeners = new Set<() => void>();
  version = 0;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected changed(): void {
    this.version += 1;
    for (const l of [...this.listeners]) l();
  }
}

/** Re-renders the caller whenever the store changes; returns the store's version. */
export function useStoreVersion(store: Notifier): number {
  return useSyncExternalStore(store.subscribe, () => store.version);
}

// ---- collapsed sections ----

export const COLLAPSED_KEY = 'korvi-collapsed-sections';
const MAX_SECTIONS = 500;

export interface CollapsedSink {
  save(list: string[]): unknown;
}

function sectionList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((v): v is string => typeof v === 'string').slice(0, MAX_SECTIONS);
}

/** An id in the set means folded; "!" + id means forced open against a folded default. */
export class CollapsedSectionsStore extends Notifier {
  private collapsed: Set<string>;
  private remote: CollapsedSink | null = null;
  private readonly storage: Storage | null;

  constructor(storage: Storage | null = pageStorage()) {
    super();
    this.storage = storage;
    let stored: unknown = [];
    try {
      stored = JSON.parse(readStorage(COLLAPSED_KEY, storage) ?? '[]');
    } catch {
      stored = [];
    }
    this.collapsed = new Set(sectionList(stored));
  }

  isCollapsed(id: string, foldedByDefault = false): boolean {
    if (this.collapsed.has(id)) return true;
    if (this.collapsed.has(`!${id}`)) return false;
    return foldedByDefault;
  }

  toggle(id: string, foldedByDefault = false): boolean {
    const folded = !this.isCollapsed(id, foldedByDefault);
    this.collapsed.delete(id);
    this.collapsed.delete(`!${id}`);
    this.collapsed.add(folded ? id : `!${id}`);
    this.changed();
    this.persist();
    return folded;
  }

  list(): string[] {
    return [...this.collapsed];
  }

  persist(): void {
    const list = this.list();
    writeStorage(COLLAPSED_KEY, JSON.stringify(list), this.storage);
    if (!this.remote) return;
    try {
      void Promise.resolve(this.remote.save(list)).catch(() => {});
    } catch {
      // saving remotely is best effort
    }
  }

  connect(sink: CollapsedSink | null): void {
    this.remote = sink;
  }

  /** Replaces the set with a list from the backend; does not send it back. */
  hydrate(list: unknown): void {
    this.collapsed = new Set(sectionList(list));
    writeStorage(COLLAPSED_KEY, JSON.stringify(this.list()), this.storage);
    this.changed();
  }
}

let collapsedStore: CollapsedSectionsStore | null = null;

export function collapsedSections(): CollapsedSectionsStore {
  collapsedStore ??= new CollapsedSectionsStore();
  return collapsedStore;
}

export function useCollapsed(id: string, foldedByDefault = false): [boolean, () => boolean] {
  const store = collapsedSections();
  useStoreVersion(store);
  const toggle = useCallback(() => store.toggle(id, foldedByDefault), [store, id, foldedByDefault]);
  return [store.isCollapsed(id, foldedByDefault), toggle];
}

// ---- theme ----

export const THEME_EVENT = 'korvi:theme';
export const THEME_LABELS: Record<Theme, string> = { dark: 'Night', light: 'Day' };

export function otherTheme(theme: Theme): Theme {
  return theme === 'dark' ? 'light' : 'dark';
}

export function currentTheme(): Theme {
  return typeof document !== 'undefined' && document.documentElement.dataset.theme === 'light' ? 'light' : 'dark';
}

export function applyTheme(theme: Theme): void {
  document.documentElement.dataset.theme = theme;
  writeStorage(THEME_KEY, theme);
  window.dispatchEvent(new CustomEvent<Theme>(THEME_EVENT, { detail: theme }));
  void setWindowTheme(theme);
}

/** For start-up, before the first render, so the page never flashes the wrong theme. */
export function applyStoredTheme(): Theme {
  const theme = storedTheme();
  applyTheme(theme);
  return theme;
}

export function useTheme(): { theme: Theme; applyTheme: (theme: Theme) => void } {
  const [theme, setTheme] = useState<Theme>(currentTheme);
  useEffect(() => {
    const onTheme = () => setTheme(currentTheme());
    window.addEventListener(THEME_EVENT, onTheme);
    onTheme();
    return () => window.removeEventListener(THEME_EVENT, onTheme);
  }, []);
  return { theme, applyTheme };
}
