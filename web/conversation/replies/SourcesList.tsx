// The sources under a research reply: the read ones grouped by kind, then the ones found but not read.

import { WorkspaceSection } from '../../core/ui';
import { SourceTitle, openSourcesPanel } from './SourcesPanel';
import { type Source, normaliseSources, sourceGroups } from './sources';
import './replies.css';

function SourceItem({ source }: { source: Source }) {
  return (
    <li data-cite={source.n ?? undefined} value={source.n ?? undefined}>
      <SourceTitle source={source} />
      {source.site && source.site !== source.title && <span className="muted"> · {source.site}</span>}
      {source.why && <div className="muted">{source.why}</div>}
    </li>
  );
}

/**
 * A citation chip was pressed: the reply's sources panel opens at that source, or, for a row that
 * draws the list instead, the list opens and shows it. Both belong to the chip's message row.
 */
export function showSource(messageId: string, n: number): void {
  if (openSourcesPanel(messageId, n)) return;
  const row = [...document.querySelectorAll('[data-message-id]')].find((el) => el.getAttribute('data-message-id') === messageId);
  const list = row?.querySelector('[data-testid="sources-list"]');
  if (!list) return;
  const toggle = list.querySelector<HTMLButtonElement>('.ws-section-toggle[aria-expanded="false"]');
  toggle?.click();
  // The list draws its items once it is open.
  requestAnimationFrame(() => list.querySelector(`[data-cite="${n}"]`)?.scrollIntoView?.({ block: 'nearest' }));
}

export function SourcesList({ sources }: { sources: unknown }) {
  const all = normaliseSources(sources);
  const { groups, unread, header, any } = sourceGroups(all);
  if (!any) return null;
  return (
    <div className="sources-list" data-testid="sources-list">
      <WorkspaceSection title={header} defaultOpen={false}>
        {groups.map((g) => (
          <div key={g.label}>
            <h4>{g.label}</h4>
            <ol>
              {g.sources.map((s, i) => (
                <SourceItem key={i} source={s} />
              ))}
            </ol>
          </div>
        ))}
        {unread.length > 0 && (
          <div>
            <h4>Also found, not read</h4>
            <ul>
              {unread.map((s, i) => (
                <SourceItem key={i} source={s} />
              ))}
            </ul>
          </div>
        )}
      </WorkspaceSection>
    </div>
  );
}
