// YouTube's extras: which permissions the sign-in asks for, the audit and quota notes, and the
// two "Your day" choices once a channel is connected.

import type { PlatformView } from './rules';
import { SOCIAL_TEXT as T } from './texts';

export interface YouTubeOptionsProps {
  view: PlatformView;
  unticked: ReadonlySet<string>;
  onTick: (feature: string, on: boolean) => void;
  onDay: (record: { comments: boolean } | { first_day: boolean }) => void;
}

export function YouTubeOptions({ view, unticked, onTick, onDay }: YouTubeOptionsProps) {
  const day = view.day ?? {};
  return (
    <div className="youtube-extras" data-testid="youtube-extras">
      <p>
        <strong>{T.youtubeWhat}</strong>
        {T.youtubeWhatTail}
      </p>
      {Object.entries(view.features ?? {}).map(([key, label]) => (
        <label key={key} className="social-feature">
          <input className="kc-check" type="checkbox" checked={!unticked.has(key)} onChange={(e) => onTick(key, e.target.checked)} /> {label}
        </label>
      ))}
      <p className="small">{T.youtubeChannels}</p>
      {view.audited === false && (
        <p className="small">
          {T.youtubeAudit}
          <strong>Private</strong>
          {T.youtubeAuditTail}
        </p>
      )}
      {view.quota?.line && <p className="small">{view.quota.line}</p>}
      {(view.accounts ?? []).length > 0 && (
        <div className="social-day">
          <p>
            <strong>In "Your day"</strong>
            {T.yourDayTail}
          </p>
          <label>
            <input className="kc-check" type="checkbox" checked={!!day.comments} onChange={(e) => onDay({ comments: e.target.checked })} />
            {T.dayComments}
          </label>
          <label>
            <input className="kc-check" type="checkbox" checked={!!day.first_day} onChange={(e) => onDay({ first_day: e.target.checked })} />
            {T.dayFirst}
          </label>
        </div>
      )}
    </div>
  );
}
