// Bookkeeping of open overlays, so Escape and the global shortcuts know whether a dialog or
// popover is up and can close the topmost one.

import { useEffect, type MouseEvent } from 'react';

declare global {
  interface HTMLElement {
    korviClose?: () => void;
  }
}

export const CLOSE_OVERLAYS_EVENT = 'korvi:close-overlays';

let openCount = 0;
let computerControl = false;

/** Counts one open overlay while `open` is true. */
export function useOverlayOpen(open: boolean): void {
  useEffect(() => {
    if (!open) return;
    openCount += 1;
    return () => {
      openCount -= 1;
    };
  }, [open]);
}

export function isOverlayOpen(): boolean {
  return openCount > 0 || document.querySelector('[data-dismiss]') !== null;
}

export interface DismissProps {
  'data-dismiss': '';
  ref: (el: HTMLElement | null) => void;
  onMouseDown: (e: MouseEvent<HTMLElement>) => void;
}

/** Props of a modal backdrop: Escape handling finds it, and a press on the backdrop itself closes. */
export function dismissProps(close: () => void): DismissProps {
  return {
    'data-dismiss': '',
    ref: (el) => {
      if (el) el.korviClose = close;
    },
    onMouseDown: (e) => {
      if (e.target === e.currentTarget) close();
    },
  };
}

/** Closes the last backdrop in document order; false when none is open. */
export function closeTopOverlay(): boolean {
  const all = document.querySelectorAll<HTMLElement>('[data-dismiss]');
  const top = all[all.length - 1];
  if (!top) return false;
  top.korviClose?.();
  return true;
}

export function setComputerControl(on: boolean): void {
  computerControl = on;
}

export function isComputerControl(): boolean {
  return computerControl;
}
