// A reply on its own way out: the copy forms and the check before it is published as a link.

import { type CheckedMessage, flagText, readShareCheck } from './sharing';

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
