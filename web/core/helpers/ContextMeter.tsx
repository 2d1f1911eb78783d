import { useEffect, useRef, useState } from 'react';
import { useOverlayOpen } from '../overlays';

export interface ContextInfo {
  percent: number;
  summarized?: boolean;
  compactions?: number;
  summary?: string | null;
  summary_through_message_id?: unknown;
}

const RADIUS = 8;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function meterLine(meter: ContextInfo): string {
  let line = `${Math.round(meter.percent)}% of this chat's memory used`;
  if (meter.percent >= 90) line += ' · older messages will be summarized soon';
  if (meter.summarized) line += ' · earlier messages summarized';
  return line;
}

export function meterLevel(percent: number): 'full' | 'high' | 'ok' {
  return percent >= 90 ? 'full' : percent > 70 ? 'high' : 'ok';
}

export function ContextMeter({ meter, busy, onSummarize }: { meter: ContextInfo | null | undefined; busy: boolean; onSummarize: () => void }) {
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLDivElement>(null);
  useOverlayOpen(open);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!wrapRef.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);

  if (!meter || (meter.percent < 1 && !meter.summarized)) return null;
  const line = meterLine(meter);
  const filled = (Math.min(100, Math.max(2, meter.percent)) / 100) * CIRCUMFERENCE;
  return (
    <div ref={wrapRef} className={`context-meter ${meterLevel(meter.percent)}`}>
      <button type="button" className="kc-plain context-meter-button" aria-label={line} title={line} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <svg className="context-ring" width="22" height="22" viewBox="0 0 22 22" aria-hidden="true">
          <circle className="ring-track" cx="11" cy="11" r={RADIUS} />
          <circle className="ring-fill" cx="11" cy="11" r={RADIUS} strokeDasharray={`${filled.toFixed(2)} ${CIRCUMFERENCE.toFixed(2)}`} />
        </svg>
      </button>
      {open && (
        <div className="context-meter-menu popover" role="menu">
          <strong>{line}</strong>
          <p>Korvi keeps recent messages word for word. When a chat gets long, older messages are summarized so nothing important is lost.</p>
          <button
            type="button"
            className="web-button"
            role="menuitem"
            disabled={busy}
            onClick={() => {
              setOpen(false);
              onSummarize();
            }}
          >
            {busy ? 'Summarizing…' : 'Summarize now'}
          </button>
        </div>
      )}
    </div>
  );
}
