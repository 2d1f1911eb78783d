import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { CLOSE_OVERLAYS_EVENT, useOverlayOpen } from '../overlays';
import { choosePlacement, popoverPosition, type Align, type Placement, type PlacementChoice } from './popoverPlacement';

export interface PopoverMenuProps {
  trigger: (state: { open: boolean; toggle: () => void }) => ReactNode;
  children: (close: () => void) => ReactNode;
  align?: Align;
  placement?: PlacementChoice;
  label?: string;
}

/** The items a keyboard walks: menu items when the popover names them, else its buttons and links. */
export function menuItems(pop: HTMLElement): HTMLElement[] {
  const named = [...pop.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled])')];
  return named.length ? named : [...pop.querySelectorAll<HTMLElement>('button:not([disabled]), a[href]')];
}

/** Moves the focus among a menu's items for an arrow, Home or End key; false for any other key. */
export function moveMenuFocus(menu: HTMLElement, key: string): boolean {
  if (!['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(key)) return false;
  const items = menuItems(menu);
  if (!items.length) return false;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const last = items.length - 1;
  const next = key === 'Home' ? 0 : key === 'End' ? last : key === 'ArrowDown' ? (at + 1) % items.length : at <= 0 ? last : at - 1;
  items[next].focus();
  return true;
}

export function PopoverMenu({ trigger, children, align = 'left', placement = 'below', label }: PopoverMenuProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  const popRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [used, setUsed] = useState<Placement>(placement === 'auto' ? 'below' : placement);
  const [style, setStyle] = useState<CSSProperties | null>(null);
  const byKey = useRef(false);
  // Which item takes the focus once the popover is placed: opened from the keyboard only.
  const focusPending = useRef<'first' | 'last' | null>(null);

  useOverlayOpen(open);

  const close = useCallback(() => setOpen(false), []);
  const toggle = useCallback(() => {
    const wrap = wrapRef.current;
    if (!open && wrap) setUsed(choosePlacement(placement, wrap.getBoundingClientRect().top, window.innerHeight));
    focusPending.current = !open && byKey.current ? 'first' : null;
    setStyle(null);
    setOpen(!open);
  }, [open, placement]);

  const closeToTrigger = useCallback(() => {
    setOpen(false);
    wrapRef.current?.querySelector<HTMLElement>('button')?.focus();
  }, []);

  // Arrows walk the items with wrap-around, Home and End jump; Escape and Tab go back to the
  // trigger; an arrow on the closed trigger opens the menu at its first or last item.
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const pop = popRef.current;
    const inside = pop?.contains(e.target as Node) ?? false;
    if (!open) {
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      e.preventDefault();
      byKey.current = true;
      toggle();
      focusPending.current = e.key === 'ArrowUp' ? 'last' : 'first';
      return;
    }
    if (e.key === 'Escape' || (e.key === 'Tab' && inside)) {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
      }
      closeToTrigger();
      return;
    }
    if (pop && moveMenuFocus(pop, e.key)) e.preventDefault();
  };

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!wrapRef.current?.contains(e.target as Node)) setOpen(false);
    };
    const onCloseAll = () => {
      setOpen(false);
      wrapRef.current?.querySelector<HTMLElement>('button')?.focus();
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener(CLOSE_OVERLAYS_EVENT, onCloseAll);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener(CLOSE_OVERLAYS_EVENT, onCloseAll);
    };
  }, [open]);

  useLayoutEffect(() => {
    const wrap = wrapRef.current;
    const pop = popRef.current;
    if (!open || !wrap || !pop) return;
    const place = () => {
      const anchor = (wrap.firstElementChild as HTMLElement | null) ?? wrap;
      const pos = popoverPosition(anchor.getBoundingClientRect(), pop.offsetWidth, { width: window.innerWidth, height: window.innerHeight }, align, used);
      setStyle({ position: 'fixed', left: pos.left, top: pos.top, bottom: pos.bottom, maxHeight: pos.maxHeight });
    };
    place();
    window.addEventListener('resize', place);
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    observer?.observe(pop);
    return () => {
      window.removeEventListener('resize', place);
      observer?.disconnect();
    };
  }, [open, align, used]);

  // Runs once the popover is placed, so the item is on screen when it takes the focus.
  useEffect(() => {
    const which = focusPending.current;
    const pop = popRef.current;
    if (!open || !style || !which || !pop) return;
    focusPending.current = null;
    const items = menuItems(pop);
    (which === 'last' ? items[items.length - 1] : items[0] ?? pop).focus();
  }, [open, style]);

  return (
    <div
      ref={wrapRef}
      className="popover-wrap"
      onKeyDown={onKeyDown}
      onKeyDownCapture={(e) => {
        byKey.current = e.key === 'Enter' || e.key === ' ';
      }}
      onPointerDownCapture={() => {
        byKey.current = false;
      }}
    >
      {trigger({ open, toggle })}
      {open && (
        <div
          ref={popRef}
          className={`popover ${align} ${used}`}
          role="menu"
          aria-label={label}
          tabIndex={-1}
          style={style ?? { position: 'fixed', visibility: 'hidden' }}
        >
          {children(close)}
        </div>
      )}
    </div>
  );
}
