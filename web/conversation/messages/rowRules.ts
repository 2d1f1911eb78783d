// Which rows and cards a message draws, and which parts of its meta line it offers.

import { STOPPED_TEXT } from '../screen/chatRows';
import type { Card, ChatFile, Message } from './types';

const PAGE_MADE = ['pending-', 'streaming-', 'stopped-', 'unfinished-', 'failed-'];

export const isPageMade = (id: string): boolean => PAGE_MADE.some((p) => id.startsWith(p));
const isPendingOrStreaming = (id: string) => id.startsWith('pending-') || id.startsWith('streaming-');

const cardsOf = (m: Message): Card[] => (Array.isArray(m.cards) ? m.cards.filter((c) => c && typeof c.type === 'string') : []);

/**
 * A reply the user stopped: the page's own row until the reload, then the stored one the backend
 * marks `stopped_early`. A reply cut off by a failure carries its retry text and draws the
 * stopped-early box instead; the stand-in text for an empty stop already says it stopped.
 */
export function stoppedByUser(m: Message): boolean {
  if (m.role !== 'assistant' || m.failed || m.content === STOPPED_TEXT) return false;
  return m.id.startsWith('stopped-') || (m.stopped_early === true && !m.retry_text);
}

/** A streaming reply with nothing in it yet is not drawn: the working row stands in for it. */
export function drawsRow(m: Message): boolean {
  if (m.role !== 'assistant' || !m.id.startsWith('streaming-')) return true;
  return Boolean(m.content) || cardsOf(m).length > 0 || Boolean(m.research);
}

const str = (v: unknown): string | null => (typeof v === 'string' || typeof v === 'number' ? String(v) : null);

/** A file set names its members (and its zip) by id or by records carrying `artifact_id` or `id`. */
function addId(into: Set<string>, v: unknown): void {
  const rec = v && typeof v === 'object' ? (v as { artifact_id?: unknown; id?: unknown }) : null;
  const id = rec ? str(rec.artifact_id ?? rec.id) : str(v);
  if (id) into.add(id);
}

/**
 * The cards drawn through `renderCard`, with their index in the message's list: not `browser`
 * or `file_read` (drawn elsewhere), not an `image_started` whose task a `task_progress` card
 * already shows, and not a `file` that a `file_set` of the same message already holds.
 */
export function routedCards(m: Message): { card: Card; index: number }[] {
  const cards = cardsOf(m);
  const progressTasks = new Set(cards.filter((c) => c.type === 'task_progress').map((c) => str(c.task_id)).filter(Boolean));
  const inSets = new Set<string>();
  for (const c of cards) {
    if (c.type !== 'file_set') continue;
    for (const f of Array.isArray(c.files) ? (c.files as unknown[]) : []) addId(inSets, f);
    addId(inSets, c.zip);
  }
  const out: { card: Card; index: number }[] = [];
  (Array.isArray(m.cards) ? m.cards : []).forEach((card, index) => {
    if (!card || typeof card.type !== 'string') return;
    if (card.type === 'browser' || card.type === 'file_read') return;
    if (card.type === 'image_started' && progressTasks.has(str(card.task_id))) return;
    if (card.type === 'file' && inSets.has(str(card.artifact_id) ?? '')) return;
    out.push({ card, index });
  });
  return out;
}

export const usedBrowser = (m: Message): boolean => cardsOf(m).some((c) => c.type === 'browser');
export const fileReadCards = (m: Message): Card[] => cardsOf(m).filter((c) => c.type === 'file_read');
export const branchNotes = (m: Message): string[] =>
  cardsOf(m).filter((c) => c.type === 'branch_note' && typeof c.text === 'string').map((c) => c.text as string);

/** The message's attached files, in the order of its ids; ids the chat no longer holds are left out. */
export function attachedFiles(m: Message, files: readonly ChatFile[]): ChatFile[] {
  const ids = Array.isArray(m.attachment_ids) ? m.attachment_ids : [];
  const byId = new Map(files.map((f) => [String(f.id), f]));
  return ids.map((id) => byId.get(String(id))).filter((f): f is ChatFile => f !== undefined);
}

export const isImageFile = (f: ChatFile): boolean => (f.content_type ?? '').startsWith('image/');

/** Reply actions (copy, share, branch) belong to a settled reply with content. */
export function offersReplyActions(m: Message): boolean {
  return m.role === 'assistant' && Boolean(m.content) && !m.failed && !isPendingOrStreaming(m.id);
}

export function offersSecondOpinion(m: Message): boolean {
  return m.role === 'assistant' && m.review?.status !== 'running';
}

/** Two-digit hour and minute in the user's locale; empty when the time is unreadable. */
export function replyTime(createdAt: unknown): string {
  let ms: number | null = null;
  if (typeof createdAt === 'number' && Number.isFinite(createdAt)) ms = createdAt < 1e12 ? createdAt * 1000 : createdAt;
  else if (typeof createdAt === 'string' && createdAt) ms = Date.parse(createdAt);
  if (ms === null || Number.isNaN(ms)) return '';
  return new Date(ms).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}
