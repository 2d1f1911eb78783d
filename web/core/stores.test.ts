import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyTheme, COLLAPSED_KEY, CollapsedSectionsStore, storedTheme, THEME_EVENT, THEME_KEY } from './stores';
import { installFakeShell, removeFakeShell } from './native.testkit';

afterEach(() => {
  localStorage.clear();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('collapsed sections', () => {
  it('honours the folded default until toggled, then remembers the forced-open state', () => {
    const store = new CollapsedSectionsStore(localStorage);
    expect(store.isCollapsed('ws:files', true)).toBe(true);
    expect(store.toggle('ws:files', true)).toBe(false);
    expect(store.isCollapsed('ws:files', true)).toBe(false);
    expect(JSON.parse(localStorage.getItem(COLLAPSED_KEY)!)).toEqual(['!ws:files']);
    expect(new CollapsedSectionsStore(localStorage).isCollapsed('ws:files', true)).toBe(false);
  });

  it.each([
    ['600 ids keep the first 500', JSON.stringify(Array.from({ length: 600 }, (_, i) => `s${i}`)), 500],
    ['non-strings are dropped', JSON.stringify(['a', 1, null, { x: 1 }, 'b']), 2],
    ['invalid JSON reads as empty', '[oops', 0],
    ['a non-list reads as empty', '{"a":1}', 0],
  ])('%s', (_name, stored, size) => {
    localStorage.setItem(COLLAPSED_KEY, stored);
    const list = new CollapsedSectionsStore(localStorage).list();
    expect(list).toHaveLength(size);
    if (size === 500) expect(list.at(-1)).toBe('s499');
  });

  it('saves toggles to the connected sink but not lists that came from it', () => {
    const store = new CollapsedSectionsStore(localStorage);
    const save = vi.fn(() => Promise.reject(new Error('offline')));
    const seen = vi.fn();
    store.subscribe(seen);
    store.connect({ save });
    store.hydrate(['a', 7, 'b']);
    expect(save).not.toHaveBeenCalled();
    expect(store.isCollapsed('a')).toBe(true);
    store.toggle('b');
    expect(save).toHaveBeenCalledWith(['a', '!b']);
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it('works without storage at all', () => {
    const store = new CollapsedSectionsStore(null);
    expect(store.toggle('x')).toBe(true);
    expect(store.isCollapsed('x')).toBe(true);
  });
});

describe('theme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['LIGHT', 'dark'],
    [null, 'dark'],
  ])('stored %s reads as %s', (stored, theme) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(storedTheme()).toBe(theme);
  });

  it('reads as dark when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    expect(storedTheme()).toBe('dark');
  });

  it('switching sets data-theme, stores it, tells the page and sets the window theme in the shell', async () => {
    const post = vi.fn(async () => ({ ok: true, value: null }));
    installFakeShell(post);
    const events: unknown[] = [];
    const onTheme = (e: Event) => events.push((e as CustomEvent).detail);
    window.addEventListener(THEME_EVENT, onTheme);
    applyTheme('light');
    applyTheme('dark');
    window.removeEventListener(THEME_EVENT, onTheme);
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(localStorage.getItem(THEME_KEY)).toBe('dark');
    expect(events).toEqual(['light', 'dark']);
    expect(post.mock.calls).toEqual([
      [{ cmd: 'plugin:window|set_theme', args: { theme: 'light' } }],
      [{ cmd: 'plugin:window|set_theme', args: { theme: 'dark' } }],
    ]);
  });

  it('still switches the page when storage and the shell fail', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    installFakeShell(async () => ({ ok: false, error: 'no window' }));
    applyTheme('light');
    expect(document.documentElement.dataset.theme).toBe('light');
  });
});
