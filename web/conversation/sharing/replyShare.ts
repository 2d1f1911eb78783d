// A reply on its own way out: the copy forms and the check before it is published as a link.

import { type CheckedMessage, expiryText, flagText, readShareCheck, viewsText } from './sharing';

export interface ReplyCheck {
  private: boolean;
  message: string;
  question: string;
  reply: CheckedMessage;
  asked: CheckedMessage;
}

export function readReplyCheck(v: unknown): ReplyCheck {
  const r = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  const text = (x: unknown) => (typeof x === 'string' ? x : '');
  // The reply and its question are checked as two messages, so the chat's flag rule words them.
  const [reply, asked] = readShareCheck({
    messages: [
      { id: 'reply', role: 'assistant', findings: r.findings, sources: r.sources },
      { id: 'question', role: 'user', text: text(r.question), findings: r.question_findings },
    ],
  }).messages;
  return { private: r.private === true, message: text(r.message), question: text(r.question), reply, asked };
}

/** The personal details a link would publish: the reply's, and the question's when it goes along. */
export function replyWarnings(check: ReplyCheck, withQuestion: boolean): string[] {
  return [flagText(check.reply), withQuestion && check.question ? flagText(check.asked) : ''].filter(Boolean);
}

/** The question in curly quotes, at most 80 characters. */
export function quotedQuestion(question: string): string {
  const chars = [...question.trim()];
  return `“${chars.length > 80 ? `${chars.slice(0, 80).join('')}…` : chars.join('')}”`;
}

export type CopyResult = 'text' | 'markdown' | 'failed';

export const copyNote = (r: CopyResult) => (r === 'markdown' ? 'Markdown copied' : r === 'text' ? 'Copied' : "Couldn't copy");

export interface SharedReply {
  id: string;
  url: string;
  preview: string;
  expiresAt: string | null;
  views: number;
  withQuestion: boolean;
}

export function readSharedReplies(reply: unknown): SharedReply[] {
  const shares = (reply as { shares?: unknown } | null)?.shares;
  if (!Array.isArray(shares)) return [];
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return shares
    .filter((s): s is Record<string, unknown> => !!s && typeof s === 'object' && typeof (s as { id?: unknown }).id === 'string')
    .map((s) => ({
      id: s.id as string,
      url: text(s.url),
      preview: text(s.preview),
      expiresAt: text(s.expires_at) || null,
      views: typeof s.views === 'number' ? s.views : 0,
      withQuestion: s.with_question === true,
    }));
}

/** The expiry and view texts, and whether the question is on the page. */
export const sharedReplyMeta = (r: SharedReply) => `${expiryText(r.expiresAt)} · ${viewsText(r.views)}${r.withQuestion ? ' · with the question' : ''}`;
