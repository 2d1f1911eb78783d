// The open chat's pending approval from the dashboard, drawn after the messages when no approval
// card in the messages carries it.

import { Check, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { alwaysAllowApp, approvalRows, isComputerControlApproval, type ApprovalRequest } from '../../../core/helpers';
import type { Message } from '../types';

export interface PendingApprovalRecord extends ApprovalRequest {
  id: string;
  kind?: string;
  action_type?: string;
  tool?: string;
  task_id?: string | null;
  conversation_id?: string | null;
  expected_effect?: string | null;
  data_summary?: string | null;
}

interface TaskRef {
  id: string;
  conversation_id?: string | null;
  status?: string;
}

/** The first pending approval of the open chat that no approval card of its messages shows. */
export function pendingApprovalFor(
  approvals: readonly PendingApprovalRecord[],
  tasks: readonly TaskRef[],
  conversationId: string | null,
  messages: readonly Message[],
): PendingApprovalRecord | null {
  if (!conversationId) return null;
  const shown = new Set<string>();
  // A social post's approval card is left out of the reply, so it never counts as shown there.
  for (const m of messages)
    for (const c of m.cards ?? []) if (c?.type === 'approval' && c.approval_id != null && c.tool !== 'social_post') shown.add(String(c.approval_id));
  const chatOf = new Map(tasks.map((t) => [t.id, t.conversation_id ?? null]));
  return (
    approvals.find((a) => {
      // A pause of the computer-control session has its own dialog.
      if (!a || a.kind === 'user_interrupt' || a.action_type === 'user_interrupt' || shown.has(String(a.id))) return false;
      const chat = a.task_id ? chatOf.get(a.task_id) : a.conversation_id;
      return chat === conversationId;
    }) ?? null
  );
}

export type PendingDecision = { decision: 'approved' | 'rejected'; always?: boolean };

export interface PendingApprovalProps {
  approval: PendingApprovalRecord;
  /** Its task is executing. */
  working?: boolean;
  replyRunning?: boolean;
  onDecide: (approvalId: string, d: PendingDecision) => void;
}

/** The approval of the social post is drawn by the social feature, not here. */
export function PendingApproval({ approval: a, working = false, replyRunning = false, onDecide }: PendingApprovalProps) {
  const [open, setOpen] = useState(false);
  if (a.tool === 'social_post') return null;
  const rows = approvalRows(a);
  const computer = isComputerControlApproval(a);
  const app = alwaysAllowApp(a);
  const decide = (d: PendingDecision) => () => onDecide(a.id, d);
  return (
    <div className="message-card approval-card pending" id="approval-card" data-testid="pending-approval">
      <p className="approval-lead">Korvi needs your OK</p>
      <p>{a.expected_effect || a.data_summary || 'Korvi wants to finish a step that needs your approval.'}</p>
      <button type="button" className="kc-btn kc-quiet kc-small disclosure" aria-expanded={open} onClick={() => setOpen(!open)}>
        <ChevronRight size={13} aria-hidden="true" className={open ? 'open' : undefined} /> Exactly what will happen
      </button>
      {open && (
        <dl className="approval-details">
          {rows.map(([label, value], i) => (
            <div key={i} className="approval-row">
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      )}
      {working && <p className="muted">Working…</p>}
      <div className="approval-actions">
        {computer ? (
          <>
            <button type="button" className="kc-btn kc-steel" disabled={replyRunning} onClick={decide({ decision: 'approved' })}>
              <Check size={14} aria-hidden="true" /> Allow once
            </button>
            {app && (
              <button className="kc-btn kc-dark kc-small" type="button" disabled={replyRunning} onClick={decide({ decision: 'approved', always: true })}>
                <Check size={14} aria-hidden="true" /> Always allow for {app}
              </button>
            )}
          </>
        ) : (
          <button type="button" className="kc-btn kc-steel" disabled={replyRunning} onClick={decide({ decision: 'approved' })}>
            <Check size={14} aria-hidden="true" /> Review &amp; Approve
          </button>
        )}
        <button className="kc-btn kc-dark kc-small" type="button" disabled={replyRunning} onClick={decide({ decision: 'rejected' })}>
          Deny
        </button>
      </div>
    </div>
  );
}
