// The smallest pieces of the kit: switch, notes, skeleton, progress track, jump button, theme toggle, status lines.

import { ArrowDown, Moon, Sun } from 'lucide-react';
import type { ReactNode } from 'react';
import { otherTheme, THEME_LABELS, useTheme } from '../stores';

export function Switch(props: { checked: boolean; onChange: (checked: boolean) => void; label: string; disabled?: boolean }) {
  const { checked, onChange, label, disabled } = props;
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      title={label}
      disabled={disabled}
      className={checked ? 'toggle on' : 'toggle'}
      onClick={() => onChange(!checked)}
    >
      <span className="toggle-knob" />
    </button>
  );
}

export function WhyNote({ when, children }: { when: boolean; children: ReactNode }) {
  if (!when) return null;
  return (
    <p className="why" role="note">
      {children}
    </p>
  );
}

export function ListSkeleton({ rows = 3, label }: { rows?: number; label: string }) {
  return (
    <div className="list-skeleton" aria-busy="true" aria-label={label} data-testid="list-skeleton">
      {Array.from({ length: rows }, (_, i) => (
        <div key={i} className="skeleton-row">
          <span className="skeleton-line skeleton-title" />
          <span className="skeleton-line" />
        </div>
      ))}
    </div>
  );
}

/** The first "N%" of one to three digits in the text, capped at 100; null when there is none. */
export function percentIn(text: string): number | null {
  const m = /(?<!\d)(\d{1,3})%/.exec(text);
  return m ? Math.min(100, Number(m[1])) : null;
}

export function ProgressTrack({ text }: { text: string }) {
  const pct = percentIn(text);
  return (
    <div
      className="progress-track"
      role="progressbar"
      aria-label="Progress"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pct ?? undefined}
    >
      <div
        className={pct === null ? 'progress-fill indeterminate' : 'progress-fill'}
        style={pct === null ? undefined : { width: `${pct}%` }}
      />
    </div>
  );
}

export function JumpToLatest({ onClick }: { onClick: () => void }) {
  return (
    <div className="jump-wrap">
      <button type="button" className="jump-latest" data-testid="jump-to-latest" title="Go to the newest message" onClick={onClick}>
        <ArrowDown size={14} aria-hidden="true" /> Jump to latest
      </button>
    </div>
  );
}

export function ThemeToggle() {
  const { theme, applyTheme } = useTheme();
  const next = otherTheme(theme);
  const label = `Switch to ${THEME_LABELS[next]}`;
  return (
    <button
      type="button"
      className="icon-btn theme-toggle"
      aria-label={label}
      title={`${label} (${next})`}
      onClick={() => applyTheme(next)}
    >
      {theme === 'dark' ? <Moon size={16} aria-hidden="true" /> : <Sun size={16} aria-hidden="true" />}
    </button>
  );
}

/** The status line and the problem line under a settings section; each only when set. */
export function StatusLines({ status, problem }: { status: string; problem: string }) {
  return (
    <>
      {status && (
        <p className="personal-status ok" role="status">
          {status}
        </p>
      )}
      {problem && (
        <p className="memory-error" role="alert">
          {problem}
        </p>
      )}
    </>
  );
}
