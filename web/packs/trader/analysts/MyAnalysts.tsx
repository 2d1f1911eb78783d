// The My analysts tab: the X accounts the user follows, each with its scorecard line and, opened,
// its recent calls. Links from their posts leave only as web links.

import { useCallback, useEffect, useState } from 'react';
import { useConfirm } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { Checkbox, Chip } from '../../../core/ui';
import { OutsideLink } from '../cards/OutsideLink';
import { Choice } from '../view/Choice';
import { CALLS_SHOWN } from './posts';
import { AnalystPostCard, Avatar, type Call } from './PostCard';
import { ScorecardView, type Scorecard } from './ScorecardView';

export { AnalystPostCard, Avatar, type Call };

interface Analyst {
  id: string | number;
  handle: string;
  name?: string;
  link?: string;
  enabled?: boolean;
  markets?: string[];
  styles?: string[];
  trust?: string | null;
  scorecard?: Scorecard | null;
  last_error?: string | null;
  last_read_at?: number | null;
}

const MARKETS: [string, string][] = [
  ['crypto', 'Crypto'],
  ['stocks', 'Stocks'],
];
const STYLES: [string, string][] = [
  ['swing', 'Swing'],
  ['scalp', 'Scalp'],
  ['macro', 'Macro'],
];
const TRUST: [string, string][] = [
  ['low', 'Low'],
  ['normal', 'Normal'],
  ['high', 'High'],
];

const flipIn = (list: readonly string[], v: string) => (list.includes(v) ? list.filter((x) => x !== v) : [...list, v]);

/** A row of chips, each a choice that is on or off. */
function Chips({ label, options, chosen, onFlip }: { label: string; options: [string, string][]; chosen: readonly string[]; onFlip: (v: string) => void }) {
  return (
    <span role="group" aria-label={label} className="analyst-chips">
      {options.map(([v, text]) => (
        <Chip key={v} selected={chosen.includes(v)} onClick={() => onFlip(v)}>
          {text}
        </Chip>
      ))}
    </span>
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
  const [markets, setMarkets] = useState<string[]>(['crypto']);
  const [styles, setStyles] = useState<string[]>([]);
  const [trust, setTrust] = useState('normal');
  const [adding, setAdding] = useState(false);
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
  const update = (a: Analyst, change: Partial<Analyst>) => void act(TraderApiClient.updateAnalyst(a.id, change));
  return (
    <div className="my-analysts">
      <p className="trader-muted">
        X accounts you trust with charts. Korvi reads their new posts, notes the calls they make, keeps an honest scorecard for each one, and shows what they&apos;re saying next to the engine&apos;s chart reads, always as a separate view. You choose who&apos;s here and how much you trust them.
      </p>
      {error && <p role="alert">{error}</p>}
      <form
        onSubmit={(e) => {
          e.preventDefault();
          setAdding(true);
          void act(TraderApiClient.addAnalyst({ handle: handle.trim(), markets, styles, trust }).then(() => setHandle(''))).finally(() => setAdding(false));
        }}
      >
        <input className="field" aria-label="X handle" maxLength={80} placeholder="@handle or a link to their X page" value={handle} onChange={(e) => setHandle(e.target.value)} />
        <Chips label="Markets" options={MARKETS} chosen={markets} onFlip={(v) => setMarkets(flipIn(markets, v))} />
        <Chips label="Style" options={STYLES} chosen={styles} onFlip={(v) => setStyles(flipIn(styles, v))} />
        <label>
          Trust <Choice label="Trust" value={trust} options={TRUST} onChange={setTrust} />
        </label>
        <button className="kc-btn kc-dark kc-small" type="submit" disabled={adding || !handle.trim()}>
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
              <small className={a.last_error ? 'trader-note warn' : 'trader-muted'}>
                {a.last_error || (a.last_read_at ? `Last read ${new Date(a.last_read_at * 1000).toLocaleString()}` : 'Not read yet')}
              </small>
              <div className="analyst-controls">
                <Chips label={`Markets for @${a.handle}`} options={MARKETS} chosen={a.markets ?? []} onFlip={(v) => update(a, { markets: flipIn(a.markets ?? [], v) })} />
                <Chips label={`Style for @${a.handle}`} options={STYLES} chosen={a.styles ?? []} onFlip={(v) => update(a, { styles: flipIn(a.styles ?? [], v) })} />
                <Choice label={`Trust in @${a.handle}`} value={a.trust ?? 'normal'} options={TRUST} onChange={(v) => update(a, { trust: v })} />
                <label>
                  <Checkbox checked={a.enabled !== false} onChange={(e) => update(a, { enabled: e.target.checked })} /> Following
                </label>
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
              </div>
              {open === a.id && a.scorecard && <ScorecardView card={{ handle: a.handle, ...a.scorecard }} />}
              {open === a.id && <Calls id={a.id} />}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
