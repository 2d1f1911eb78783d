// What the approval card says: its lead line, detail rows, state line and button labels.

import { readableValue } from '../../../core/helpers';

export interface ApprovalCardRecord {
  type: 'approval' | string;
  approval_id?: unknown;
  tool?: unknown;
  title?: unknown;
  summary?: unknown;
  details?: unknown;
}

export interface ApprovalStateRecord {
  state: string;
  label: string;
  reason?: string;
}

export const WAITING: ApprovalStateRecord = { state: 'waiting', label: 'Waiting for your approval' };
const FINAL = new Set(['sent', 'failed', 'not_sent']);
export const isFinalState = (state: string): boolean => FINAL.has(state);

const LABELS: Record<string, string> = {
  question: 'Korvi asks',
  exactly: 'Details',
  to: 'To',
  cc: 'Cc',
  bcc: 'Bcc',
  subject: 'Subject',
  message: 'Message',
  body: 'Message',
  text: 'Message',
  note: 'Note',
  from: 'From',
  account: 'Account',
  when: 'When',
  where: 'Where',
  title: 'Title',
  start: 'Starts',
  end: 'Ends',
};

export function detailLabel(key: string): string {
  const plain = key.replace(/_/g, ' ');
  return LABELS[key] ?? plain.charAt(0).toUpperCase() + plain.slice(1);
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function shown(v: unknown): string {
  return readableValue(v).trim();
}

function detailsOf(card: ApprovalCardRecord): Record<string, unknown> {
  const d = card.details;
  return d && typeof d === 'object' && !Array.isArray(d) ? (d as Record<string, unknown>) : {};
}

export interface DetailRow {
  label: string;
  value: string;
  long?: boolean;
  note?: string;
}

export interface ApprovalView {
  lead: string;
  summary: string | null;
  rows: DetailRow[];
  email: boolean;
}

const NO_SUBJECT_NOTE = "There's no subject. Send it as it is, or cancel and tell Korvi what to write.";
const MESSAGE_KEYS = ['message', 'body', 'text'];
const EMAIL_KEYS = new Set(['to', 'cc', 'subject', ...MESSAGE_KEYS]);

export function approvalView(card: ApprovalCardRecord): ApprovalView {
  const d = detailsOf(card);
  const has = (k: string) => k in d && d[k] !== undefined && d[k] !== null;
  const email = has('to') && (has('message') || has('subject') || has('body'));
  const title = text(card.title).trim();
  const subjectLine = email && (has('subject') || /mail/i.test(text(card.tool)) || /mail/i.test(title));
  let lead: string;
  if (subjectLine) {
    if (/^reply/i.test(title)) lead = 'Reply to an email';
    else if (/^forward/i.test(title)) lead = 'Forward an email';
    else lead = 'Send an email';
  } else {
    lead = title || 'Korvi needs your OK';
  }
  const rows: DetailRow[] = [];
  const add = (label: string, value: string) => {
    if (value !== '') rows.push({ label, value });
  };
  if (email) {
    add('To', shown(d.to));
    add('Cc', shown(d.cc));
    if (subjectLine) {
      const subject = shown(d.subject);
      rows.push(subject ? { label: 'Subject', value: subject } : { label: 'Subject', value: '(no subject)', note: NO_SUBJECT_NOTE });
    }
    const message = MESSAGE_KEYS.map((k) => shown(d[k])).find(Boolean);
    if (message) rows.push({ label: 'Message', value: message, long: true });
  }
  for (const [key, value] of Object.entries(d)) {
    if (key === 'asks' || (email && EMAIL_KEYS.has(key))) continue;
    add(detailLabel(key), shown(value));
  }
  const summary = text(card.summary).trim();
  return { lead, summary: !email && summary ? summary : null, rows, email };
}

export function stateLine(s: ApprovalStateRecord): string {
  const reason = (s.reason ?? '').trim();
  if (s.state === 'failed') return reason ? `Failed: ${reason.replace(/\.+$/, '')}.` : 'Failed.';
  if (s.state === 'not_sent') return reason ? `${s.label}. ${reason}` : `${s.label}.`;
  return s.label;
}

const SENDING_TOOLS = ['messages_send', 'mail_send', 'gmail_send', 'outlook_send', 'mail_reply', 'send'];

/** " Send"/"Cancel" for tools that send; " Approve"/"Deny" otherwise. */
export function buttonLabels(tool: unknown): { yes: string; no: string } {
  const name = text(tool);
  return SENDING_TOOLS.some((t) => name.includes(t)) ? { yes: 'Send', no: 'Cancel' } : { yes: 'Approve', no: 'Deny' };
}

/** An approval state reply as the card reads it; null when the reply is not one. */
export function readState(reply: unknown): ApprovalStateRecord | null {
  if (!reply || typeof reply !== 'object') return null;
  const r = reply as Record<string, unknown>;
  if (typeof r.state !== 'string') return null;
  return { state: r.state, label: typeof r.label === 'string' ? r.label : r.state, reason: typeof r.reason === 'string' ? r.reason : undefined };
}
