// Guarded web storage and the stored theme, without the renderer: the page's first script reads
// them before anything else has loaded.

// ---- guarded web storage: a failed read counts as nothing stored, a failed write is ignored ----

export function pageStorage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readStorage(key: string, storage: Storage | null = pageStorage()): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string, storage: Storage | null = pageStorage()): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // full or blocked storage: the value lives for this page only
  }
}

export function removeStorage(key: string, storage: Storage | null = pageStorage()): void {
  try {
    storage?.removeItem(key);
  } catch {
    // nothing to do
  }
}

// ---- theme ----

export type Theme = 'dark' | 'light';
export const THEME_KEY = 'korvi-theme';

/** Only a stored "light" reads as light; anything else, or no storage, is the dark default. */
export function storedTheme(): Theme {
  return readStorage(THEME_KEY) === 'light' ? 'light' : 'dark';
}
