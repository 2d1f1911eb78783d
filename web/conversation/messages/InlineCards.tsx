// The one-line cards that belong to the conversation itself.

import { FileText, Link2 } from 'lucide-react';
import { openLink } from '../../core/bridge';
import type { Card } from './types';

const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

/** "From your chat on" date: month and day, with the year when it is not this year (en-US). */
export function pastChatDate(value: unknown, now: Date = new Date()): string {
  const ms = typeof value === 'number' ? (value < 1e12 ? value * 1000 : value) : Date.parse(text(value));
  if (Number.isNaN(ms)) return text(value);
  const d = new Date(ms);
  const opts: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
  if (d.getFullYear() !== now.getFullYear()) opts.year = 'numeric';
  return d.toLocaleDateString('en-US', opts);
}

export function snippetText(snippet: string): string {
  return snippet.length > 140 ? `${snippet.slice(0, 139)}…` : snippet;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const wholeCount = (v: unknown): number => {
  const n = Math.floor(Number(v));
  return Number.isFinite(n) && n > 0 ? n : 0;
};
const downloadIt = (n: number) => (n === 1 ? ' Open Korvi Web to download it.' : ' Open Korvi Web to download them.');

/** The short note for a chat's files that live on another device or only on the web. */
export function fileNote(card: Card): string {
  if (card.type === 'file_bundle') {
    const n = wholeCount(card.count);
    return `This chat has ${plural(n, 'file', 'files')}.${downloadIt(n)}`;
  }
  if (card.type === 'files_elsewhere') {
    const names = Array.isArray(card.names) ? (card.names as unknown[]).map(text).filter(Boolean) : [];
    if (!names.length) return 'A file on another device';
    const more = names.length > 3 ? ` and ${names.length - 3} more` : '';
    return `File on another device: ${names.slice(0, 3).join(', ')}${more}`;
  }
  const title = text(card.title).trim() || 'A task';
  if (card.status === 'failed') return `${title} didn't finish. Open Korvi Web to see why.`;
  const files = wholeCount(card.files);
  if (files > 0) return `${title} made ${plural(files, 'file', 'files')}.${downloadIt(files)}`;
  return `${title} finished with no files. Open Korvi Web to see why.`;
}

const NOTE_IDS: Record<string, string> = {
  file_bundle: 'file-bundle-note',
  task_result: 'task-result-note',
  files_elsewhere: 'files-elsewhere',
};

export const INLINE_TYPES = new Set(['failover_note', 'location_permission', 'file_bundle', 'task_result', 'files_elsewhere', 'past_chat', 'link']);

export function InlineCard({ card, onOpenChat }: { card: Card; onOpenChat?: (id: string) => void }) {
  switch (card.type) {
    case 'failover_note':
      return (
        <p className="card-note muted" data-testid="failover-note">
          {text(card.text)}
        </p>
      );
    case 'location_permission':
      return (
        <div className="message-card note-card" data-testid="location-permission-card">
          <p>{text(card.text)}</p>
          <button type="button" className="kc-btn kc-steel" onClick={() => void openLink(text(card.url))}>
            {text(card.button)}
          </button>
        </div>
      );
    case 'file_bundle':
    case 'task_result':
    case 'files_elsewhere':
      return (
        <p className="card-note muted" data-testid={NOTE_IDS[card.type]}>
          <FileText size={13} aria-hidden="true" /> {fileNote(card)}
        </p>
      );
    case 'past_chat': {
      const title = text(card.title);
      return (
        <button type="button" className="kc-plain past-chat-card" title={`Open “${title}”`} onClick={() => onOpenChat?.(text(card.conversation_id))}>
          {`From your chat on ${pastChatDate(card.date)}: “${snippetText(text(card.snippet))}”`}
        </button>
      );
    }
    case 'link':
      return (
        <div className="files-card">
          <button type="button" className="kc-plain file-chip" onClick={() => void openLink(text(card.url))}>
            <Link2 size={13} aria-hidden="true" /> {text(card.title)}
          </button>
        </div>
      );
    default:
      return null;
  }
}
