// The main screen's keyboard: which keys mean which action, and what Escape closes first.

export type ShortcutAction =
  | 'attach'
  | 'newChat'
  | 'search'
  | 'copyChat'
  | 'refresh'
  | 'hardReload'
  | 'settings'
  | 'shortcuts'
  | 'quit'
  | 'escape';

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function shortcutFor(e: KeyLike): ShortcutAction | null {
  const cmd = e.metaKey || e.ctrlKey;
  if (e.key === 'Escape') return cmd ? null : 'escape';
  if (!cmd || e.altKey) return null;
  // Some layouts reach "/" only with Shift, so Shift does not matter for it.
  if (e.key === '/') return 'shortcuts';
  const k = e.key.toLowerCase();
  if (e.shiftKey) return k === 'c' ? 'copyChat' : k === 'r' ? 'hardReload' : null;
  return ({ u: 'attach', n: 'newChat', k: 'search', r: 'refresh', ',': 'settings', q: 'quit' } as const)[k as 'u'] ?? null;
}

export interface EscapeState {
  /** The settings dialog, memory dialog or skills library. */
  dialogOpen: boolean;
  overlayOpen: boolean;
  computerControl: boolean;
  viewerOpen: boolean;
  drawerShown: boolean;
}

export type EscapeStep = 'closeViewer' | 'closeDrawer' | 'closeTop' | 'none';

export function escapeStep(s: EscapeState): EscapeStep {
  if (s.computerControl) return 'none';
  if (!s.dialogOpen && !s.overlayOpen) return s.viewerOpen ? 'closeViewer' : s.drawerShown ? 'closeDrawer' : 'none';
  return 'closeTop';
}
