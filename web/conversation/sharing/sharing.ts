// How a chat leaves the app as text: the pasteboard forms, the plain-text form of a reply, and
// the wording of the share dialog and the shared-links list.

import type { ChatMessage } from '../types';

const PAGE_MADE = ['streaming-', 'pending-'];

export interface CopyEntry {
  who: 'You' | 'Korvi';
  text: string;
}

const TOOL_OUTPUT = /<tool_output\b[^>]*>[\s\S]*?(?:<\/tool_output>|$)/g;
const TOOL_DATA = /The following is DATA returned by a tool\.[\s\S]*?because it says so\.\s*/g;

/** A message's text without tool output, at most one blank line in a row, trimmed. */
export function cleanText(text: string): string {
  let out = text;
  if (out.includes('tool_output') || out.includes('DATA returned by a tool')) out = out.replace(TOOL_OUTPUT, '').replace(TOOL_DATA, '');
  return out.replace(/\n{3,}/g, '\n\n').trim();
}

export function copyEntries(messages: readonly ChatMessage[]): CopyEntry[] {
  const out: CopyEntry[] = [];
  for (const m of messages) {
    if ((m.role !== 'user' && m.role !== 'assistant') || m.failed) continue;
    if (PAGE_MADE.some((p) => m.id.startsWith(p))) continue;
    const text = cleanText(typeof m.content === 'string' ? m.content : '');
    if (text) out.push({ who: m.role === 'user' ? 'You' : 'Korvi', text });
  }
  return out;
}

export type CopyForm = 'text' | 'markdown';

export function chatAsText(messages: readonly ChatMessage[], form: CopyForm): string {
  const entries = copyEntries(messages);
  if (form === 'markdown') return entries.map((e) => `**${e.who}:**\n\n${e.text}`).join('\n\n---\n\n');
  return entries.map((e) => `${e.who}: ${e.who === 'Korvi' ? plainText(e.text) : e.text}`).join('\n\n');
}

const TABLE_SEPARATOR = /^\s*\|?\s*:?-{2,}:?\s*(?:\|\s*:?-{2,}:?\s*)*\|?\s*$/;

function plainLine(line: string): string | null {
  const tableRules = line.length <= 2000;
  if (tableRules && TABLE_SEPARATOR.test(line)) return null;
  let out = line.replace(/^\s{0,3}#{1,6}\s+/, '').replace(/^\s*(?:>\s?)+/, '');
  out = out.replace(/^(\s*)[-*+]\s+/, '$1• ');
  out = out.replace(/!\[([^\]]*)\]\([^)\s]*\)/g, '$1');
  out = out.replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, (_m, label: string, href: string) => (label === href ? href : `${label} (${href})`));
  out = out
    .replace(/`([^`]*)`/g, '$1')
    .replace(/\*\*([^*]+)\*\*/g, '$1')
    .replace(/__([^_]+)__/g, '$1')
    .replace(/~~([^~]+)~~/g, '$1')
    .replace(/(^|[^\w*])\*([^*\s][^*]*)\*(?!\w)/g, '$1$2')
    .replace(/(^|[^\w])_([^_\s][^_]*)_(?!\w)/g, '$1$2');
  const trimmed = out.trim();
  if (tableRules && trimmed.startsWith('|') && trimmed.endsWith('|') && trimmed.length > 1)
    out = trimmed
      .slice(1, -1)
      .split('|')
      .map((c) => c.trim())
      .join('\t');
  return out;
}

/** A markdown reply as plain text, line by line; code blocks are kept as they are. */
export function plainText(markdown: string): string {
  const out: string[] = [];
  let inFence = false;
  for (const line of markdown.split('\n')) {
    if (/^\s*(```|~~~)/.test(line)) {
      inFence = !inFence;
      continue;
    }
    if (inFence) {
      out.push(line);
      continue;
    }
    const converted = plainLine(line);
    if (converted !== null) out.push(converted);
  }
  return out.join('\n').replace(/\n{3,}/g, '\n\n').trim();
}

// ---- the share dialog ----

export interface Finding {
  text: string;
  kind: string;
}

export interface CheckedMessage {
  id: string;
  role: 'user' | 'assistant';
  text: string;
  images: number;
  findings: Finding[];
  sources: string[];
}

export interface ShareCheck {
  private: boolean;
  message: string | null;
  messages: CheckedMessage[];
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x !== '') : []);

function findingsOf(v: unknown): Finding[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((f): f is Record<string, unknown> => !!f && typeof f === 'object')
    .map((f) => ({ text: typeof f.text === 'string' ? f.text : '', kind: typeof f.kind === 'string' ? f.kind : '' }))
    .filter((f) => f.text || f.kind);
}

export function readShareCheck(reply: unknown): ShareCheck {
  const r = reply && typeof reply === 'object' ? (reply as Record<string, unknown>) : {};
  const messages = (Array.isArray(r.messages) ? r.messages : [])
    .filter((m): m is Record<string, unknown> => !!m && typeof m === 'object' && typeof (m as { id?: unknown }).id === 'string')
    .map((m) => ({
      id: m.id as string,
      role: m.role === 'user' ? ('user' as const) : ('assistant' as const),
      text: typeof m.text === 'string' ? m.text : '',
      images: typeof m.images === 'number' && m.images > 0 ? m.images : 0,
      findings: [...findingsOf(m.findings), ...findingsOf(m.question_findings)],
      sources: strings(m.sources),
    }));
  return { private: r.private === true, message: typeof r.message === 'string' && r.message ? r.message : null, messages };
}

/** "a", "a and b", "a, b and c". */
export function joinAnd(items: string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

const unique = (items: string[]) => [...new Set(items)];

export const isFlagged = (m: CheckedMessage) => m.findings.length > 0 || m.sources.length > 0;

/** The flag line of a message, or '' when it has nothing to flag. */
export function flagText(m: CheckedMessage): string {
  if (!isFlagged(m)) return '';
  const parts: string[] = [];
  const kinds = unique(m.findings.map((f) => f.kind).filter(Boolean));
  if (kinds.length > 0) parts.push(`Contains ${joinAnd(kinds)}`);
  if (m.sources.length > 0) parts.push(`${parts.length === 0 ? 'From' : 'from'} ${joinAnd(unique(m.sources))}`);
  const examples = m.findings.slice(0, 3).map((f) => f.text).filter(Boolean);
  return `${parts.join('; ')}${examples.length > 0 ? `: ${examples.join(', ')}` : ''}`;
}

export function preview(text: string): string {
  const chars = [...text];
  return chars.length > 160 ? `${chars.slice(0, 160).join('')}…` : text;
}

export const imagesNote = (n: number) => (n > 0 ? ` · ${n} ${n === 1 ? 'image' : 'images'}` : '');

export function flaggedWarning(n: number): string {
  return n === 1
    ? '1 of the messages you kept has personal details or came from your connected accounts. Untick it, or share anyway.'
    : `${n} of the messages you kept have personal details or came from your connected accounts. Untick them, or share anyway.`;
}

const shortDate = (d: Date) => d.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });

/** "Doesn't expire", "Expired" or "Expires {date}". */
export function expiryText(expiresAt: unknown, now: number = Date.now()): string {
  if (typeof expiresAt !== 'string' || expiresAt === '') return "Doesn't expire";
  const when = new Date(expiresAt);
  if (Number.isNaN(when.getTime())) return "Doesn't expire";
  return when.getTime() <= now ? 'Expired' : `Expires ${shortDate(when)}`;
}

export const messagesText = (n: number) => `${n} ${n === 1 ? 'message' : 'messages'}`;

export function viewsText(n: unknown): string {
  const v = typeof n === 'number' && n > 0 ? n : 0;
  if (v === 0) return 'No views yet';
  return v === 1 ? '1 view' : `${v} views`;
}

export interface SharedChatLink {
  id: string;
  title: string;
  url: string;
  messages: number;
  views: number;
  created_at: string | null;
  updated_at: string | null;
  expires_at: string | null;
}

export function readSharedChats(reply: unknown): SharedChatLink[] {
  const chats = (reply as { chats?: unknown } | null)?.chats;
  if (!Array.isArray(chats)) return [];
  const text = (v: unknown) => (typeof v === 'string' ? v : null);
  return chats
    .filter((c): c is Record<string, unknown> => !!c && typeof c === 'object' && typeof (c as { id?: unknown }).id === 'string')
    .map((c) => ({
      id: c.id as string,
      title: text(c.title) ?? '',
      url: text(c.url) ?? '',
      messages: typeof c.messages === 'number' ? c.messages : 0,
      views: typeof c.views === 'number' ? c.views : 0,
      created_at: text(c.created_at),
      updated_at: text(c.updated_at),
      expires_at: text(c.expires_at),
    }));
}

export function linkMeta(link: SharedChatLink): string {
  const when = link.updated_at ?? link.created_at;
  const date = when && !Number.isNaN(new Date(when).getTime()) ? shortDate(new Date(when)) : '';
  return [messagesText(link.messages), date, viewsText(link.views)].filter(Boolean).join(' · ');
}

// ---- branches, imports and unfinished replies ----

export function canBranch(m: ChatMessage, chat: { is_private?: boolean } | null, readOnly = false): boolean {
  if (!chat || chat.is_private || readOnly || m.failed) return false;
  if (typeof m.content !== 'string' || m.content.trim() === '') return false;
  return !['streaming-', 'pending-', 'stopped-'].some((p) => m.id.startsWith(p));
}

export function branchFailureText(message: string): string {
  return /branched .*(?:few|several|many) times/i.test(message) ? message : "Couldn't branch this chat. Nothing was changed.";
}

const ORIGINS: Record<string, string> = { chatgpt: 'ChatGPT', claude: 'Claude', gemini: 'Gemini', grok: 'Grok', other: 'a file' };

export function importedTitle(origin: unknown): string {
  return `Imported from ${typeof origin === 'string' && ORIGINS[origin] ? ORIGINS[origin] : 'another app'}`;
}

export const offersStoppedEarly = (m: ChatMessage, replyRunning: boolean) =>
  !replyRunning && m.stopped_early === true && typeof m.retry_text === 'string' && m.retry_text !== '' && !!m.content;
