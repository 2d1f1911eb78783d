import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { CLOSE_OVERLAYS_EVENT, useOverlayOpen } from '../overlays';
import { choosePlacement, popoverPosition, type Align, type Placement, type PlacementChoice } from './popoverPlacement';

export interface PopoverMenuProps {
  trigger: (state: { open: boolean; toggle: () => void }) => ReactNode;
  children: (close: () => void) => ReactNode;
  align?: Align;
  placement?: PlacementChoice;
  label?: string;
}

export function PopoverMenu({ trigger, children, align = 'left', placement = 'below', label }: PopoverMenuProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  const popRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [used, setUsed] = useState<Placement>(placement === 'auto' ? 'below' : placement);
  const [style, setStyle] = useState<CSSProperties | null>(null);
  const byKey = useRef(false);
  const focusPending = useRef(false);

  useOverlayOpen(open);

  const close = useCallback(() => setOpen(false), []);
  const toggle = useCallback(() => {
    const wrap = wrapRef.current;
    if (!open && wrap) setUsed(choosePlacement(placement, wrap.getBoundingClientRect().top, window.innerHeight));
    focusPending.current = !open && byKey.current;
    setStyle(null);
    setOpen(!open);
  }, [open, placement]);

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

  useEffect(() => {
    if (!open || !style || !focusPending.current) return;
    focusPending.current = false;
    const pop = popRef.current;
    (pop?.querySelector<HTMLElement>('button:not([disabled]), a[href]') ?? pop)?.focus();
  }, [open, style]);

  return (
    <div
      ref={wrapRef}
      className="popover-wrap"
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
