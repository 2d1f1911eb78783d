import { useRef, type KeyboardEvent, type PointerEvent } from 'react';

export interface ResizeHandleProps<S> {
  side: string;
  label: string;
  sizes: S;
  onStart?: () => void;
  /** Horizontal distance from the press, with the sizes as they were at the press. */
  onDrag: (dx: number, sizesAtStart: S) => void;
  onEnd?: () => void;
}

const KEY_STEP = 16;

export function ResizeHandle<S>({ side, label, sizes, onStart, onDrag, onEnd }: ResizeHandleProps<S>) {
  const drag = useRef<{ x: number; sizes: S; pointer: number } | null>(null);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, sizes, pointer: e.pointerId };
    onStart?.();
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d && d.pointer === e.pointerId) onDrag(e.clientX - d.x, d.sizes);
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    onEnd?.();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    onStart?.();
    onDrag(e.key === 'ArrowLeft' ? -KEY_STEP : KEY_STEP, sizes);
    onEnd?.();
  };

  return (
    <div
      className={`resize-handle ${side}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      title={label}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onKeyDown={onKeyDown}
    />
  );
}
