// The My analysts tab: the X accounts the user follows, each with its scorecard line and, opened,
// its recent calls. Links from their posts leave only as web links.

import { useCallback, useEffect, useState } from 'react';
import { useConfirm } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { OutsideLink } from '../cards/OutsideLink';
import { avatarUrl, CALLS_SHOWN, outcomeLine } from './posts';
import { ScorecardView, type Scorecard } from './ScorecardView';

interface Analyst {
  id: string | number;
  handle: string;
  name?: string;
  link?: string;
  enabled?: boolean;
  scorecard?: Scorecard | null;
  last_error?: string | null;
  last_read_at?: number | null;
}

export interface Call {
  id: string | number;
  handle?: string;
  name?: string;
  url?: string;
  summary?: string;
  status?: string;
  unclear_reason?: string;
  live?: boolean;
  post?: { text?: string } | null;
  outcome?: { result?: string; move_pct?: number | null } | null;
  deleted?: boolean;
}

export function Avatar({ analystId, label }: { analystId: string | number; label: string }) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void avatarUrl(analystId).then((u) => live && setUrl(u));
    return () => {
      live = false;
    };
  }, [analystId]);
  return url ? <img className="analyst-avatar" src={url} alt="" width={28} height={28} /> : <span className="analyst-avatar">{label.charAt(0).toUpperCase()}</span>;
}

export function AnalystPostCard({ call }: { call: Call }) {
  const outcome = outcomeLine(call.outcome);
  return (
    <article className="analyst-post" aria-label={`@${call.handle}: ${call.summary ?? ''}`}>
      <strong>{call.name || call.handle}</strong> @{call.handle}
      {call.post?.text && <p>{call.post.text}</p>}
      <p>Korvi&apos;s reading {call.summary}</p>
      {call.status === 'unclear' && <p className="trader-muted">Not counted: {call.unclear_reason}.</p>}
      {outcome && <p>{outcome}</p>}
      {call.deleted && <p className="trader-muted">The post was deleted on X; Korvi removed its text and details and keeps only the outcome.</p>}
      {!call.post?.text && call.url && <OutsideLink url={call.url}> View the post on X</OutsideLink>}
    </article>
  );
}

function Calls({ id }: { id: string | number }) {
  const [calls, setCalls] = useState<Call[] | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    TraderApiClient.analystCalls<{ calls?: Call[] }>(id, true).then(
      (r) => setCalls(r.calls ?? []),
      (e: unknown) => setError(toTraderError(e).message),
    );
  }, [id]);
  if (error) return <p className="trader-note warn">{error}</p>;
  if (!calls) return <p className="trader-muted">Loading…</p>;
  if (calls.length === 0) return <p className="trader-muted">No calls yet. Korvi reads their new posts every check.</p>;
  return (
    <div className="analyst-calls">
      <h4>Recent calls</h4>
      {calls.slice(0, CALLS_SHOWN).map((c) => (
        <AnalystPostCard key={c.id} call={c} />
      ))}
    </div>
  );
}

export default function MyAnalysts() {
  const [list, setList] = useState<Analyst[] | null>(null);
  const [error, setError] = useState('');
  const [handle, setHandle] = useState('');
  const [open, setOpen] = useState<string | number | null>(null);
  const confirm = useConfirm();
  const load = useCallback(() => {
    TraderApiClient.analysts<{ analysts?: Analyst[] }>().then(
      (r) => setList(r.analysts ?? []),
      (e: unknown) => setError(toTraderError(e).message),
    );
  }, []);
  useEffect(load, [load]);
  const act = (p: Promise<unknown>) => p.then(load, (e: unknown) => setError(toTraderError(e).message));
  return (
    <div className="my-analysts">
      <p className="trader-muted">
        X accounts you trust with charts. Korvi reads their new posts, notes the calls they make, keeps an honest scorecard for each one, and shows what they&apos;re saying next to the engine&apos;s chart reads, always as a separate view. You choose who&apos;s here and how much you trust them.
      </p>
      {error && <p role="alert">{error}</p>}
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void act(TraderApiClient.addAnalyst({ handle: handle.trim(), markets: ['crypto'], styles: [], trust: 'normal' }).then(() => setHandle('')));
        }}
      >
        <input className="field" aria-label="X handle" maxLength={80} placeholder="@handle or a link to their X page" value={handle} onChange={(e) => setHandle(e.target.value)} />
        <button className="kc-btn kc-dark kc-small" type="submit" disabled={!handle.trim()}>
          {' Add analyst'}
        </button>
      </form>
      {list === null ? (
        <p className="trader-muted">Loading your analysts…</p>
      ) : list.length === 0 ? (
        <p className="trader-muted">No analysts yet. Add an X handle above; Korvi starts reading their posts on the next check.</p>
      ) : (
        <ul className="analyst-list">
          {list.map((a) => (
            <li key={a.id} className={a.enabled === false ? 'dimmed' : undefined}>
              <button className="kc-btn kc-dark kc-small" type="button" aria-label={`Recent calls from @${a.handle}`} aria-expanded={open === a.id} onClick={() => setOpen(open === a.id ? null : a.id)}>
                {open === a.id ? '▾' : '▸'}
              </button>
              <Avatar analystId={a.id} label={a.name || a.handle} />
              <strong>{a.name || `@${a.handle}`}</strong> <OutsideLink url={a.link}>@{a.handle}</OutsideLink>
              {a.scorecard?.line && <span className="trader-muted"> {a.scorecard.line.replace(/^@\S*\s?/, '')}</span>}
              <small className="trader-muted">{a.last_error || (a.last_read_at ? `Last read ${new Date(a.last_read_at * 1000).toLocaleString()}` : 'Not read yet')}</small>
              <button
                className="kc-btn kc-dark kc-small"
                type="button"
                aria-label={`Read @${a.handle} now`}
                onClick={() => void TraderApiClient.readAnalysts(a.id).then(() => setTimeout(load, 4000), (e: unknown) => setError(toTraderError(e).message))}
              >
                Read now
              </button>
              <button
                className="kc-btn kc-dark kc-small"
                type="button"
                aria-label={`Remove @${a.handle}`}
                onClick={async () => {
                  const yes = await confirm({ title: `Remove @${a.handle}?`, body: 'Korvi stops reading their posts and forgets their calls and scorecard.', confirmLabel: 'Remove', danger: true });
                  if (yes) void act(TraderApiClient.removeAnalyst(a.id));
                }}
              >
                Remove
              </button>
              {open === a.id && a.scorecard && <ScorecardView card={{ handle: a.handle, ...a.scorecard }} />}
              {open === a.id && <Calls id={a.id} />}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
