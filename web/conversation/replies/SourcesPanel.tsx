// The "Sources" button under a reply and the side panel it opens: the read sources grouped by
// kind, the ones found but not read folded away. A citation in the reply opens it at its number.

import { BookOpen, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { openLink } from '../../core/bridge';
import { type Source, normaliseSources, sourceGroups, sourceLink } from './sources';
import './replies.css';

export function SourcesButton({ sources, onOpen }: { sources: unknown; onOpen: () => void }) {
  const read = normaliseSources(sources).filter((s) => s.read).length;
  if (read === 0) return null;
  return (
    <button type="button" className="chip sources-button" onClick={onOpen}>
      <BookOpen size={13} aria-hidden="true" /> {`Sources · ${read}`}
    </button>
  );
}

/** The source's title, a link only to a web page, opened through the app's link opener. */
export function SourceTitle({ source }: { source: Source }) {
  const href = sourceLink(source.url);
  if (!href) return <span>{source.title}</span>;
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer noopener"
      onClick={(e) => {
        e.preventDefault();
        void openLink(href);
      }}
    >
      {source.title}
    </a>
  );
}

function SourceRow({ source, focused }: { source: Source; focused: boolean }) {
  return (
    <li className={focused ? 'source-row focused' : 'source-row'} data-source={source.n ?? undefined} aria-current={focused ? 'true' : undefined}>
      {source.n !== null && <span className="source-n">{source.n}</span>}
      <div>
        <SourceTitle source={source} />
        <div className="muted">{[source.site, source.kindLabel].filter(Boolean).join(' · ')}</div>
        {source.why && <div className="muted">{source.why}</div>}
      </div>
    </li>
  );
}

export function SourcesPanel({ sources, focus, onClose }: { sources: unknown; focus: number | null; onClose: () => void }) {
  const ref = useRef<HTMLElement>(null);
  const { groups, unread } = sourceGroups(normaliseSources(sources));
  useEffect(() => ref.current?.focus(), []);
  useEffect(() => {
    if (focus === null) return;
    ref.current?.querySelector(`[data-source="${focus}"]`)?.scrollIntoView?.({ block: 'center' });
  }, [focus]);
  // Escape closes this panel before anything else hears it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  return (
    <aside ref={ref} className="sources-panel" role="dialog" aria-modal="false" aria-label="Sources" tabIndex={-1} data-testid="sources-panel">
      <header>
        <h2>Sources</h2>
        <button type="button" className="icon-btn" aria-label="Close sources" onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      {groups.map((g) => (
        <section key={g.label} aria-label={g.label}>
          <h3>{g.label}</h3>
          <ul>
            {g.sources.map((s, i) => (
              <SourceRow key={i} source={s} focused={focus !== null && s.n === focus} />
            ))}
          </ul>
        </section>
      ))}
      {unread.length > 0 && (
        <details className="sources-unread">
          <summary>{`Also found, not read · ${unread.length}`}</summary>
          <ul>
            {unread.map((s, i) => (
              <SourceRow key={i} source={s} focused={false} />
            ))}
          </ul>
        </details>
      )}
    </aside>
  );
}

// The one open panel: opening another row's closes this one.
const openers = new Map<string, (focus: number | null) => void>();
let closeOpen: (() => void) | null = null;

/** Opens a reply's sources panel at a number; false when that reply has no panel. */
export function openSourcesPanel(messageId: string, focus: number | null): boolean {
  const open = openers.get(messageId);
  open?.(focus);
  return open !== undefined;
}

/** The button and, once opened, the panel of one reply. */
export function ReplySources({ messageId, sources }: { messageId: string; sources: unknown }) {
  const [focus, setFocus] = useState<number | null | undefined>(undefined);
  useEffect(() => {
    const close = () => setFocus(undefined);
    const open = (n: number | null) => {
      if (closeOpen && closeOpen !== close) closeOpen();
      closeOpen = close;
      setFocus(n);
    };
    openers.set(messageId, open);
    return () => {
      if (openers.get(messageId) === open) openers.delete(messageId);
      if (closeOpen === close) closeOpen = null;
    };
  }, [messageId]);
  const shown = focus !== undefined;
  return (
    <>
      <SourcesButton sources={sources} onOpen={() => openSourcesPanel(messageId, null)} />
      {shown && <SourcesPanel sources={sources} focus={focus} onClose={() => setFocus(undefined)} />}
    </>
  );
}
