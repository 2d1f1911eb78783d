// The cloud browser's picture area: the live picture, and while the person has control their
// clicks, wheel turns, keys and pastes turned into input events in page pixels. Its size is
// reported to the backend so the page is laid out for the space it is shown in.

import { type ClipboardEvent, type KeyboardEvent, type MouseEvent, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { pointOnPicture, SPECIAL_KEYS, viewportKey, viewportOf, wheelPixels } from './frames';
import { MAX_PASTE, type InputEvent } from './inputQueue';
import { BROWSER_TEXT as T } from './texts';

const SETTLE_MS = 200;

/** Reports the area's size once it has settled, only when the report changed; a failed one is sent again next time. */
function useViewportReport(taskId: string, area: HTMLElement | null, on: boolean) {
  const last = useRef('');
  useEffect(() => {
    if (!on || !area || typeof ResizeObserver === 'undefined') return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const report = () => {
      const box = area.getBoundingClientRect();
      const v = viewportOf(box.width, box.height, window.devicePixelRatio || 1);
      if (!v || viewportKey(v) === last.current) return;
      last.current = viewportKey(v);
      api.cloudBrowserView(taskId, v).catch(() => {
        last.current = '';
      });
    };
    const observer = new ResizeObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(report, SETTLE_MS);
    });
    observer.observe(area);
    return () => {
      observer.disconnect();
      clearTimeout(timer);
    };
  }, [taskId, area, on]);
}

export interface BrowserPictureProps {
  taskId: string;
  src: string | null;
  /** The person has control: input goes to the browser. */
  mine: boolean;
  /** The view has ended: nothing is reported any more. */
  ended: boolean;
  onInput(e: InputEvent): void;
  /** A click or wheel turn without control. */
  onNudge(): void;
  areaRef?: (el: HTMLDivElement | null) => void;
}

export function BrowserPicture({ taskId, src, mine, ended, onInput, onNudge, areaRef }: BrowserPictureProps) {
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  const img = useRef<HTMLImageElement | null>(null);
  const state = useRef({ mine, onInput, onNudge });
  state.current = { mine, onInput, onNudge };
  useViewportReport(taskId, area, !ended);

  const point = (clientX: number, clientY: number) => {
    const el = img.current;
    if (!el) return null;
    const box = el.getBoundingClientRect();
    return pointOnPicture(clientX, clientY, box, { width: el.naturalWidth, height: el.naturalHeight });
  };

  // The wheel needs a listener that may prevent the page's own scrolling.
  useEffect(() => {
    if (!area) return;
    const onWheel = (e: WheelEvent) => {
      if (!state.current.mine) {
        state.current.onNudge();
        return;
      }
      e.preventDefault();
      const at = point(e.clientX, e.clientY);
      state.current.onInput({ t: 'scroll', dx: wheelPixels(e.deltaX, e.deltaMode), dy: wheelPixels(e.deltaY, e.deltaMode), ...(at ?? {}) });
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, [area]);

  const click = (t: 'click' | 'dblclick', button: 'left' | 'right') => (e: MouseEvent) => {
    if (!mine) {
      if (t === 'click') onNudge();
      return;
    }
    if (button === 'right') e.preventDefault();
    const at = point(e.clientX, e.clientY);
    if (at) onInput({ t, button, ...at });
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (!mine) return;
    if (SPECIAL_KEYS.has(e.key)) onInput({ t: 'key', key: e.key });
    else if ([...e.key].length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) onInput({ t: 'type', text: e.key });
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  const onPaste = (e: ClipboardEvent) => {
    if (!mine) return;
    e.preventDefault();
    const text = e.clipboardData.getData('text/plain');
    if (text) onInput({ t: 'paste', text: [...text].slice(0, MAX_PASTE).join('') });
  };

  return (
    <div
      ref={(el) => {
        setArea(el);
        areaRef?.(el);
      }}
      className={mine ? 'cb-picture mine' : 'cb-picture'}
      role="application"
      aria-label={mine ? T.regionMine : T.regionLive}
      tabIndex={mine ? 0 : undefined}
      data-testid="cloud-browser-picture"
      onClick={click('click', 'left')}
      onDoubleClick={click('dblclick', 'left')}
      onContextMenu={click('click', 'right')}
      onKeyDown={onKeyDown}
      onPaste={onPaste}
    >
      {src ? (
        <img ref={img} src={src} alt={T.pictureAlt} draggable={false} referrerPolicy="no-referrer" />
      ) : (
        <p className="muted">{T.waitingPicture}</p>
      )}
    </div>
  );
}
