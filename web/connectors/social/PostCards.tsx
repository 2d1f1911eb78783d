// The two chat cards of a prepared post: the approval that lets the user choose where it goes, and
// the short summary left in the reply.

import { AlertTriangle, Calendar, Check, Image, Video } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { type PostDraft, approveLabel, cutDescription, dateLine, feeText, postable, privacyLabel, publicOk, summaryText } from './rules';
import { SOCIAL_TEXT as T } from './texts';
import './social.css';

export interface SocialPostApprovalCardProps {
  approvalId: string;
  drafts: PostDraft[];
  selected: string[];
  scheduleAt?: string | null;
  disabled?: boolean;
  onDecide: (decision: 'approved' | 'rejected') => void | Promise<unknown>;
}

const toggled = (list: string[], key: string, on: boolean) => (on ? [...list.filter((k) => k !== key), key] : list.filter((k) => k !== key));

function YouTubePreview({ d }: { d: PostDraft }) {
  return (
    <div className="social-youtube-preview">
      <strong>{d.title}</strong>
      {d.description && <p>{cutDescription(d.description)}</p>}
      <p className="muted">
        {T.visibleTo}
        {privacyLabel(d.privacy)}
        {d.publish_at && `${T.goesPublic}${dateLine(d.publish_at, 'short')}`}
      </p>
      {(d.tags ?? []).length > 0 && <p className="muted">Tags: {(d.tags ?? []).join(', ')}</p>}
      {d.playlist_id && <p className="muted">Playlist: {d.playlist_id}</p>}
      {d.thumbnail?.name && (
        <p className="muted">
          <Image size={12} aria-hidden="true" /> Thumbnail: {d.thumbnail.name}
        </p>
      )}
    </div>
  );
}

function PostPreview({ d }: { d: PostDraft }) {
  const texts = (d.parts ?? []).length > 1 ? (d.parts ?? []) : d.text ? [d.text] : [];
  return (
    <div className="social-post-preview">
      {texts.map((t, i) => (
        <p key={i}>{t}</p>
      ))}
      {((d.media ?? []).length > 0 || (d.kind && d.kind !== 'post') || d.link) && (
        <p className="muted">
          {(d.media ?? []).map((m, i) => (
            <span key={i} className="social-media">
              {m.mime?.startsWith('video/') ? <Video size={12} aria-hidden="true" /> : <Image size={12} aria-hidden="true" />} {m.name}{' '}
            </span>
          ))}
          {d.kind && d.kind !== 'post' && ` · ${d.kind}`}
          {d.link && ` 🔗 ${d.link}`}
        </p>
      )}
    </div>
  );
}

export function SocialPostApprovalCard({ approvalId, drafts, selected, scheduleAt, disabled = false, onDecide }: SocialPostApprovalCardProps) {
  const [selection, setSelection] = useState<string[]>(selected);
  const [ticks, setTicks] = useState<string[]>([]);
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);
  const chosen = postable(drafts, selection);
  const off = disabled || sending;

  const approve = async () => {
    setError('');
    setSending(true);
    try {
      // Only platforms whose draft can be posted go out, whatever Korvi first chose.
      await api.socialSelection(approvalId, chosen, publicOk(drafts, chosen, ticks));
      await onDecide('approved');
    } catch (err) {
      setError(err instanceof Error ? err.message.replace(/^\d{3}: ?/, '') : T.couldNotPost);
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="message-card approval-card social-post-card" id="approval-card" data-testid="social-post-approval">
      <p className="approval-lead">
        {T.postLead}
        {drafts.map((d) => d.name).join(', ')}
      </p>
      {scheduleAt && (
        <p className="muted">
          <Calendar size={13} aria-hidden="true" />
          {T.scheduled}
          {dateLine(scheduleAt, 'long')}
        </p>
      )}
      {drafts.map((d) => {
        const isSelected = selection.includes(d.platform);
        const fee = feeText(d);
        return (
          <div key={d.platform} className={`social-draft platform-${d.platform}${d.ok ? '' : ' blocked'}`}>
            <label>
              <input
                className="kc-check"
                type="checkbox"
                checked={!!d.ok && isSelected}
                disabled={!d.ok || off}
                onChange={(e) => setSelection((cur) => toggled(cur, d.platform, e.target.checked))}
              />{' '}
              <strong>{d.name}</strong>
            </label>
            <p className="muted small">
              {d.account || T.notConnected}
              {d.action === 'draft' && T.toDrafts}
              {fee && <span className="social-draft-cost"> {fee}</span>}
            </p>
            {d.platform === 'youtube' ? <YouTubePreview d={d} /> : <PostPreview d={d} />}
            {d.platform === 'youtube' && d.needs_public_tick && isSelected && (
              <label className="social-public">
                <input
                  className="kc-check"
                  type="checkbox"
                  checked={ticks.includes('youtube')}
                  disabled={off}
                  onChange={(e) => setTicks((cur) => toggled(cur, 'youtube', e.target.checked))}
                />
                {T.makePublic}
                <strong>Public</strong>
                {T.makePublicTail}
              </label>
            )}
            {(d.notes ?? []).map((n) => (
              <p key={n} className="muted small">
                {n}
              </p>
            ))}
            {(d.problems ?? []).map((p) => (
              <p key={p} className="muted small social-problem">
                <AlertTriangle size={12} aria-hidden="true" /> {p}
              </p>
            ))}
          </div>
        );
      })}
      <p className="social-total">{T.total}</p>
      {error && (
        <p className="memory-error" role="alert">
          {error}
        </p>
      )}
      <div className="approval-actions">
        <button type="button" className="approve primary" disabled={off || chosen.length === 0} onClick={() => void approve()}>
          <Check size={14} aria-hidden="true" /> {approveLabel(drafts, chosen, scheduleAt)}
        </button>
        <button type="button" className="kc-btn kc-dark deny" disabled={off} onClick={() => void onDecide('rejected')}>
          {T.dontPost}
        </button>
      </div>
    </div>
  );
}

export function SocialSummaryCard({ drafts, scheduleAt }: { drafts: PostDraft[]; scheduleAt?: unknown }) {
  return <p className="memory-note social-summary">{summaryText(drafts, scheduleAt)}</p>;
}
