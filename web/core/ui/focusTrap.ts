// Keeps keyboard focus inside a dialog, makes the rest of the page inert while it is shown and
// hands focus back when it closes.

import { useEffect, type RefObject } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([type="hidden"]):not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function laidOut(el: HTMLElement): boolean {
  if (el === document.activeElement) return true;
  return el.getClientRects().length > 0;
}

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el.tabIndex === -1 && el.hasAttribute('tabindex')) && !el.matches(':disabled') && laidOut(el),
  );
}

function isTopModal(dialog: HTMLElement): boolean {
  const modals = document.querySelectorAll('[aria-modal="true"]');
  return modals[modals.length - 1] === dialog;
}

/**
 * Call it in the component that renders the dialog, so the trap lives exactly as long as the dialog
 * is shown. Tab is trapped only in the topmost element marked aria-modal="true", and not while the
 * guided tour's layer is up.
 */
export function useFocusTrap(ref: RefObject<HTMLElement | null>, options: { focusFirst?: boolean } = {}): void {
  const focusFirst = options.focusFirst ?? false;
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const previous = document.activeElement;

    if (focusFirst && !dialog.contains(document.activeElement)) {
      (dialog.querySelector<HTMLElement>('[data-autofocus]') ?? focusableIn(dialog)[0])?.focus();
    }

    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || !isTopModal(dialog) || document.querySelector('.tour-layer')) return;
      const list = focusableIn(dialog);
      if (list.length === 0) return;
      const at = list.indexOf(document.activeElement as HTMLElement);
      const first = list[0];
      const last = list[list.length - 1];
      let target: HTMLElement | null = null;
      if (at === -1) target = e.shiftKey ? last : first;
      else if (e.shiftKey && at === 0) target = last;
      else if (!e.shiftKey && at === list.length - 1) target = first;
      if (!target) return;
      e.preventDefault();
      e.stopPropagation();
      target.focus();
    };
    window.addEventListener('keydown', onKey, true);

    const anchor = dialog.closest<HTMLElement>('.modal-backdrop, [data-dismiss]') ?? dialog;
    const madeInert = [...(anchor.parentElement?.children ?? [])].filter(
      (el) => el !== anchor && !el.hasAttribute('inert') && !el.classList.contains('tour-layer'),
    );
    for (const el of madeInert) el.setAttribute('inert', '');

    return () => {
      window.removeEventListener('keydown', onKey, true);
      for (const el of madeInert) el.removeAttribute('inert');
      if (focusFirst && previous instanceof HTMLElement && previous !== document.body && previous.isConnected) {
        previous.focus();
      }
    };
  }, [ref, focusFirst]);
}
