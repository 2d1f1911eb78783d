// The sources under a research reply: the read ones grouped by kind, then the ones found but not read.

import { openLink } from '../../core/bridge';
import { WorkspaceSection } from '../../core/ui';
import { linkView } from './rules';
import { type Source, normaliseSources, sourceGroups } from './sources';
import './replies.css';

function SourceItem({ source }: { source: Source }) {
  const view = linkView(source.url, source.title);
  return (
    <li id={source.n !== null ? `cite-${source.n}` : undefined} value={source.n ?? undefined}>
      {view.kind === 'link' ? (
        <a
          href={view.href}
          rel="noreferrer"
          onClick={(e) => {
            e.preventDefault();
            void openLink(view.href);
          }}
        >
          {source.title}
        </a>
      ) : (
        <span>{source.title}</span>
      )}
      {source.site && source.site !== source.title && <span className="muted"> · {source.site}</span>}
      {source.why && <div className="muted">{source.why}</div>}
    </li>
  );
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
