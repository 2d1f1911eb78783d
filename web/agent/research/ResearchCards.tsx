// The research cards in a reply: the choice between a thorough run and a quick answer, the report
// file, and the analyst scan proposal.

import { FileText, LoaderCircle } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import type { Card } from '../../core/helpers';
import { formatLabel, openFormat, readFormats, reportLine, reportName, scanPostsText } from './rules';
import './research.css';

export function ResearchEstimateCard({ card, active, onStart, onQuick }: { card: Card; active: boolean; onStart: () => void; onQuick: () => void }) {
  const [pressed, setPressed] = useState(false);
  const off = !active || pressed;
  const press = (then: () => void) => () => {
    if (off) return;
    setPressed(true);
    then();
  };
  return (
    <div className="message-card research-estimate" data-testid="research-estimate">
      <p>{typeof card.text === 'string' ? card.text : ''}</p>
      <div className="card-actions">
        <button type="button" className="primary-button" disabled={off} onClick={press(onStart)}>
          Start
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" disabled={off} onClick={press(onQuick)}>
          Quick answer
        </button>
      </div>
    </div>
  );
}

export function ResearchReportCard({ card, onOpen, onSave }: { card: Card; onOpen: (uploadId: string) => void; onSave: (uploadId: string) => void }) {
  const formats = readFormats(card.formats);
  const main = openFormat(formats);
  return (
    <div className="message-card research-report" data-testid="research-report">
      <FileText size={18} aria-hidden="true" />
      <div className="research-report-text">
        <strong>{reportName(typeof card.name === 'string' ? card.name : '')}</strong>
        <span className="muted">{reportLine(card.size)}</span>
      </div>
      <div className="card-actions">
        <button className="kc-btn kc-dark kc-small" type="button" disabled={!main} onClick={() => main && onOpen(main.uploadId)}>
          Open
        </button>
        <span className="muted">Save</span>
        {formats.map((f) => (
          <button key={f.uploadId} type="button" className="link-button" aria-label={`Save as ${formatLabel(f.format)}`} onClick={() => onSave(f.uploadId)}>
            {formatLabel(f.format)}
          </button>
        ))}
      </div>
    </div>
  );
}

export interface AnalystScanProps {
  card: Card;
  conversationId: string;
  messageId: string;
  index: number;
  onStarted: () => void;
}

export function AnalystScanCard({ card, conversationId, messageId, index, onStarted }: AnalystScanProps) {
  const [state, setState] = useState(typeof card.status === 'string' ? card.status : '');
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  const handle = typeof card.handle === 'string' ? card.handle : '';
  const start = async () => {
    setStarting(true);
    setError('');
    try {
      await api.startAnalystScan({ conversation_id: conversationId, handle, posts: card.posts, days_after: card.days_after, message_id: messageId, card_index: index });
      setState('started');
      window.dispatchEvent(new Event('korvi:tasks-changed'));
      onStarted();
    } catch (err) {
      setError(errorText(err, "Couldn't start the scan."));
    } finally {
      setStarting(false);
    }
  };
  return (
    <div className="message-card analyst-scan" data-testid="analyst-scan">
      <p className="card-lead">{`Analyst scan · @${handle}`}</p>
      {typeof card.line === 'string' && <p>{card.line}</p>}
      <dl className="scan-facts">
        <dt>X API</dt>
        <dd>{scanPostsText(card.posts_to_fetch, card.cached_posts)}</dd>
        <dt>AI analysis</dt>
        <dd>text, chart images and videos</dd>
      </dl>
      {state === 'waiting' ? (
        <div className="card-actions">
          <button type="button" className="primary-button" disabled={starting} onClick={() => void start()}>
            {starting && <LoaderCircle size={12} className="spin" aria-hidden="true" />} Start scan
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" disabled={starting} onClick={() => setState('cancelled')}>
            Not now
          </button>
        </div>
      ) : state === 'started' ? (
        <p role="status">
          <LoaderCircle size={12} className="spin" aria-hidden="true" /> Started. Progress is in the workspace; the report will appear here.
        </p>
      ) : (
        <p className="muted">Not started.</p>
      )}
      {error && (
        <p className="card-error" role="alert">
          {error}
        </p>
      )}
      <p className="muted small">An analysis of public posts, not financial advice.</p>
    </div>
  );
}
