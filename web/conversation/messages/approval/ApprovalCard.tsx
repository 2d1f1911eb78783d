// The approval a reply asks for: what will happen, its state, and the two answers while it waits.

import { Check } from 'lucide-react';
import { useState } from 'react';
import { approvalView, buttonLabels, stateLine, type ApprovalCardRecord } from './approvalView';
import { useApprovalState } from './useApprovalState';

export type ApprovalDecision = 'approved' | 'rejected';

export interface ApprovalCardProps {
  card: ApprovalCardRecord;
  /** Decides through `decideApproval`; the card asks for the state again afterwards. */
  onDecide: (approvalId: string, decision: ApprovalDecision) => Promise<unknown>;
  /** Buttons are disabled while a reply runs. */
  replyRunning?: boolean;
}

export function ApprovalCard({ card, onDecide, replyRunning = false }: ApprovalCardProps) {
  const id = String(card.approval_id ?? '');
  const { state, refresh } = useApprovalState(id);
  const [deciding, setDeciding] = useState(false);
  const view = approvalView(card);
  const labels = buttonLabels(card.tool);

  const decide = async (decision: ApprovalDecision) => {
    setDeciding(true);
    try {
      await onDecide(id, decision);
    } catch {
      // The state asked for below shows what really happened.
    } finally {
      setDeciding(false);
      refresh();
    }
  };

  return (
    <div
      className={`message-card approval-card state-${state.state}`}
      id={`approval-${id}`}
      data-testid="approval-card"
      data-state={state.state}
    >
      <p className="approval-lead">{view.lead}</p>
      {view.summary && <p className="approval-summary">{view.summary}</p>}
      {view.rows.length > 0 && (
        <dl className="approval-details">
          {view.rows.map((row, i) => (
            <div key={i} className={row.long ? 'approval-row long' : 'approval-row'}>
              <dt>{row.label}</dt>
              <dd>{row.value}</dd>
              {row.note && <p className="approval-note">{row.note}</p>}
            </div>
          ))}
        </dl>
      )}
      <p className="approval-state" role="status">
        {stateLine(state)}
      </p>
      {state.state === 'waiting' && (
        <div className="approval-actions">
          <button type="button" className="kc-btn kc-steel" disabled={deciding || replyRunning} onClick={() => void decide('approved')}>
            <Check size={14} aria-hidden="true" /> {labels.yes}
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" disabled={deciding || replyRunning} onClick={() => void decide('rejected')}>
            {labels.no}
          </button>
        </div>
      )}
    </div>
  );
}
