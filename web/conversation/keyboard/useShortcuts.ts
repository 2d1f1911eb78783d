// One window key handler for the main screen; it reads the newest state through a ref so it never
// acts on a stale screen.

import { useEffect, useRef } from 'react';
import { CLOSE_OVERLAYS_EVENT, closeTopOverlay, isComputerControl, isOverlayOpen } from '../../core/overlays';
import { invoke } from '../../core/native';
import { escapeStep, shortcutFor } from './shortcuts';

/** Asks the shortcuts dialog to show itself. */
export const SHOW_SHORTCUTS_EVENT = 'korvi:show-shortcuts';

/** A dialog Escape may close, in the order given (settings, memory, skills library). */
export interface EscapeDialog {
  open: boolean;
  close(): void;
}

export interface ShortcutHandlers {
  attach(): void;
  newChat(): void;
  search(): void;
  refresh(): void;
  openSettings(): void;
  dialogs: EscapeDialog[];
  viewerOpen: boolean;
  closeViewer(): void;
  drawerShown: boolean;
  closeDrawer(): void;
}

export function useShortcuts(handlers: ShortcutHandlers): void {
  const ref = useRef(handlers);
  ref.current = handlers;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = shortcutFor(e);
      if (!action) return;
      const h = ref.current;
      const dialogOpen = h.dialogs.some((d) => d.open);
      if (action !== 'escape') e.preventDefault();
      switch (action) {
        case 'attach':
          if (!dialogOpen) h.attach();
          return;
        case 'newChat':
          return h.newChat();
        case 'search':
          return h.search();
        case 'copyChat':
          window.dispatchEvent(new CustomEvent('korvi:copy-chat', { detail: 'text' }));
          return;
        case 'refresh':
          if (!e.isComposing) h.refresh();
          return;
        case 'hardReload':
          return;
        case 'settings':
          return h.openSettings();
        case 'shortcuts':
          window.dispatchEvent(new Event(SHOW_SHORTCUTS_EVENT));
          return;
        case 'quit':
          // The shell's exit, the same one the tray's Quit asks for; outside the shell there is nothing to quit.
          void invoke('plugin:app|exit', { code: 0 }).catch(() => {});
          return;
        case 'escape': {
          const overlayOpen = isOverlayOpen();
          const step = escapeStep({
            dialogOpen,
            overlayOpen,
            computerControl: isComputerControl(),
            viewerOpen: h.viewerOpen,
            drawerShown: h.drawerShown,
          });
          if (step === 'closeViewer' || step === 'closeDrawer') {
            e.preventDefault();
            if (step === 'closeViewer') h.closeViewer();
            else h.closeDrawer();
          } else if (step === 'closeTop' && !closeTopOverlay()) {
            if (overlayOpen) window.dispatchEvent(new Event(CLOSE_OVERLAYS_EVENT));
            else h.dialogs.find((d) => d.open)?.close();
          }
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
