// One scored call of a followed analyst as a post card: who posted it and when (a link to the post),
// the post's words, Korvi's reading, whether it counts, and how it turned out.

import { useEffect, useState } from 'react';
import { OutsideLink } from '../cards/OutsideLink';
import { avatarUrl, outcomeLine } from './posts';

export interface Call {
  id: string | number;
  analyst_id?: string | number;
  handle?: string;
  name?: string | null;
  url?: string;
  posted_at?: number | null;
  summary?: string;
  status?: string;
  unclear_reason?: string;
  live?: boolean;
  post?: { text?: string; has_image?: boolean } | null;
  outcome?: { result?: string; move_pct?: number | null } | null;
  deleted?: boolean;
}

const T = {
  openPost: 'Open the post on X',
  image: ' Has a chart image',
  seeIt: 'see it on X',
  reading: "Korvi's reading",
  unclear: 'Not counted: {reason}.',
  history: "Read after the fact (history), so it isn't in the scorecard.",
  deleted: 'The post was deleted on X; Korvi removed its text and details and keeps only the outcome.',
  view: ' View the post on X',
};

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

/** The posting time in the user's locale: short month, day, hour and two-digit minute. */
export const postedText = (seconds: number) => new Date(seconds * 1000).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });

function XMark() {
  return (
    <svg className="x-mark" width={12} height={12} viewBox="0 0 24 24" role="img" aria-label="X">
      <path fill="currentColor" d="M18.9 2H22l-6.8 7.8L23 22h-6.1l-4.8-6.3L6.6 22H3.5l7.3-8.3L1 2h6.3l4.3 5.7L18.9 2Zm-1.1 18h1.7L6.3 3.9H4.5L17.8 20Z" />
    </svg>
  );
}

export function AnalystPostCard({ call, compact = false }: { call: Call; compact?: boolean }) {
  const outcome = outcomeLine(call.outcome);
  const unclear = call.status === 'unclear';
  const cls = ['analyst-post', unclear && 'unclear', compact && 'compact'].filter(Boolean).join(' ');
  return (
    <article className={cls} aria-label={`@${call.handle}: ${call.summary ?? ''}`}>
      <header className="analyst-post-head">
        {call.analyst_id !== undefined && <Avatar analystId={call.analyst_id} label={call.name || call.handle || '?'} />}
        <strong>{call.name || `@${call.handle}`}</strong> <span className="trader-muted">@{call.handle}</span>
        {typeof call.posted_at === 'number' &&
          (call.url ? (
            <OutsideLink url={call.url} title={T.openPost}>
              {postedText(call.posted_at)}
            </OutsideLink>
          ) : (
            <span className="trader-muted">{postedText(call.posted_at)}</span>
          ))}
        <XMark />
      </header>
      {call.post?.text && <p>{call.post.text}</p>}
      {call.post?.has_image && (
        <p className="trader-muted">
          {T.image}
          {call.url && (
            <>
              {' · '}
              <OutsideLink url={call.url}>{T.seeIt}</OutsideLink>
            </>
          )}
        </p>
      )}
      <p>
        {T.reading} {call.summary}
      </p>
      {unclear && <p className="trader-muted">{T.unclear.replace('{reason}', call.unclear_reason ?? '')}</p>}
      {!unclear && call.live === false && <p className="trader-muted">{T.history}</p>}
      {outcome && <p>{outcome}</p>}
      {call.deleted && <p className="trader-muted">{T.deleted}</p>}
      {!compact && !call.post?.text && call.url && <OutsideLink url={call.url}>{T.view}</OutsideLink>}
    </article>
  );
}
