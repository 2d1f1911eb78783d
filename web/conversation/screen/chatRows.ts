// The open chat's rows and the life of one reply, as a state machine: every change is an event, and
// each step returns the new state and the effects the screen must carry out (reloads, the draft).
// Rows the page makes carry ids that say what they are: "pending-", "streaming-", "stopped-",
// "unfinished-" and "failed-" followed by the time the send started.

import { addCard, type ChatCard, type ResearchStep } from '../../core/streams';
import { failedReplyText, mergeLiveCards } from '../../core/helpers';
import type { ResearchState } from '../messages/types';
import { type ChatMessage, list } from '../types';

export interface Reply {
  generation: number;
  conversationId: string;
  pendingId: string | null;
  streamingId: string;
  /** The user's text, for "Try again" and for the composer after a failure. */
  sentText: string;
  /**
   * The reply's text so far. Once the streaming row shows text, only this grows: the row's own
   * `content` keeps its first piece (it tells that text has started) and the page draws the
   * streaming row from the live text, so a delta never copies the rows.
   */
  text: string;
  /** An earlier reply that this "Try again" replaces once the new text starts. */
  replaces: string | null;
}

export interface ChatRows {
  conversationId: string | null;
  generation: number;
  messages: ChatMessage[];
  reply: Reply | null;
}

export type RowEvent =
  | { type: 'open'; conversationId: string | null }
  | { type: 'loaded'; conversationId: string; messages: ChatMessage[] }
  | { type: 'remove'; id: string }
  | {
      type: 'start';
      at: number;
      conversationId: string;
      text: string;
      tone?: unknown;
      attachmentIds: string[];
      /** False for a research start or a "Try again", which keep no user row of their own. */
      userRow: boolean;
      replaces?: string | null;
    }
  | { type: 'text'; text: string }
  | { type: 'holding'; text: string }
  | { type: 'retrying'; detail: string }
  | { type: 'card'; card: ChatCard }
  | { type: 'step'; step: ResearchStep; at: number }
  | { type: 'done'; message: ChatMessage }
  | { type: 'stopped'; at: number }
  | { type: 'failed'; at: number; message: string; retryable: boolean; kind?: string };

export type RowEffect =
  | { type: 'reload'; conversationId: string; delayMs: number }
  | { type: 'restoreDraft'; text: string }
  | { type: 'queue'; texts: string[] }
  | { type: 'tasksChanged' }
  | { type: 'consentNeeded' }
  | { type: 'keySetupDue' };

export interface Step {
  state: ChatRows;
  effects: RowEffect[];
  /** Only the streaming reply's text moved: the rows are the same array as before. */
  textOnly?: boolean;
}

export const STOPPED_TEXT = 'Stopped. What was found so far is kept.';
const PAGE_ROW = /^(pending|streaming|stopped|unfinished|failed)-/;
const KEPT_AFTER_RELOAD = /^(stopped|unfinished|failed)-/;

export function initialRows(conversationId: string | null = null): ChatRows {
  return { conversationId, generation: 0, messages: [], reply: null };
}

export const isPageRow = (id: string) => PAGE_ROW.test(id);

/** True while a reply runs for the chat on screen (a reply of an older generation draws nothing). */
export function replyOnScreen(s: ChatRows): boolean {
  return s.reply !== null && s.reply.generation === s.generation;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

function finishedResearch(r: ResearchState | null | undefined): ResearchState | undefined {
  return r ? { ...r, running: false } : undefined;
}

function mapRow(s: ChatRows, id: string, f: (m: ChatMessage) => ChatMessage): ChatRows {
  return { ...s, messages: s.messages.map((m) => (m.id === id ? f(m) : m)) };
}

/**
 * A reload replaces the rows, but a failure row the page drew for the last turn stays while the
 * backend has no reply after that turn; otherwise the failure would vanish at the next refresh.
 */
function withTrailingPageRow(current: ChatMessage[], loaded: ChatMessage[]): ChatMessage[] {
  const last = current[current.length - 1];
  if (!last || !KEPT_AFTER_RELOAD.test(last.id)) return loaded;
  const tail = loaded[loaded.length - 1];
  return tail && tail.role === 'user' ? [...loaded, last] : loaded;
}

/** The backend stores no research steps, so a reload keeps the finished ones the page drew under a reply. */
function withKeptResearch(current: ChatMessage[], loaded: ChatMessage[]): ChatMessage[] {
  const steps = new Map(current.filter((m) => m.research && !m.research.running).map((m) => [m.id, m.research]));
  if (!steps.size) return loaded;
  return loaded.map((m) => (!m.research && steps.has(m.id) ? { ...m, research: steps.get(m.id) } : m));
}

const noEffects = (state: ChatRows): Step => ({ state, effects: [] });

/** While no reply text has arrived, a holding or retrying line stands in as the reply. */
function standIn(s: ChatRows, content: string): Step {
  const r = s.reply;
  if (!r || r.text !== '' || r.generation !== s.generation) return noEffects(s);
  return noEffects(mapRow(s, r.streamingId, (m) => ({ ...m, content })));
}

export function stepRows(s: ChatRows, ev: RowEvent): Step {
  const r = s.reply;
  const live = r !== null && r.generation === s.generation;
  switch (ev.type) {
    case 'open':
      return noEffects({ ...s, conversationId: ev.conversationId, generation: s.generation + 1, messages: [] });

    case 'loaded':
      // Rows of a running reply would be lost or doubled by a reload; the reply's end reloads anyway.
      if (ev.conversationId !== s.conversationId || live) return noEffects(s);
      return noEffects({ ...s, messages: withTrailingPageRow(s.messages, withKeptResearch(s.messages, mergeLiveCards(s.messages, ev.messages))) });

    case 'remove':
      return noEffects({ ...s, messages: s.messages.filter((m) => m.id !== ev.id) });

    case 'start': {
      const pendingId = ev.userRow ? `pending-${ev.at}` : null;
      const streamingId = `streaming-${ev.at}`;
      const rows: ChatMessage[] = [];
      if (pendingId) {
        rows.push({
          id: pendingId,
          conversation_id: ev.conversationId,
          role: 'user',
          content: ev.text,
          tone: ev.tone ?? null,
          attachment_ids: ev.attachmentIds,
          created_at: new Date(ev.at).toISOString(),
          cost_usd: 0,
          input_tokens: 0,
          output_tokens: 0,
        });
      }
      rows.push({ id: streamingId, conversation_id: ev.conversationId, role: 'assistant', content: '', cards: [] });
      return noEffects({
        ...s,
        messages: [...s.messages, ...rows],
        reply: {
          generation: s.generation,
          conversationId: ev.conversationId,
          pendingId,
          streamingId,
          sentText: ev.text,
          text: '',
          replaces: ev.replaces ?? null,
        },
      });
    }

    case 'text': {
      if (!r || ev.text === r.text) return noEffects(s);
      const reply = { ...r, text: ev.text, replaces: null };
      if (!live) return noEffects({ ...s, reply });
      if (r.text !== '' && !r.replaces) return { state: { ...s, reply }, effects: [], textOnly: true };
      let next = mapRow({ ...s, reply }, r.streamingId, (m) => ({ ...m, content: ev.text }));
      if (r.replaces) next = { ...next, messages: next.messages.filter((m) => m.id !== r.replaces) };
      return noEffects(next);
    }

    case 'holding':
      return standIn(s, `_${ev.text}_`);

    case 'retrying':
      return standIn(s, `_${ev.detail || "The model didn't answer."} Trying again…_`);

    case 'card':
      if (!r || !live) return noEffects(s);
      return noEffects(mapRow(s, r.streamingId, (m) => ({ ...m, cards: addCard(m.cards ?? [], ev.card) })));

    case 'step':
      if (!r || !live) return noEffects(s);
      return noEffects(
        mapRow(s, r.streamingId, (m) => {
          const startedAt = m.research?.startedAt ?? ev.at;
          const events = [...(m.research?.events ?? []), { ...ev.step, at: startedAt }];
          return { ...m, research: { events, startedAt, running: true } };
        }),
      );

    case 'done': {
      if (!r) return noEffects(s);
      const effects: RowEffect[] = [];
      const left = list<unknown>(ev.message.interjections_left).map(str).filter(Boolean);
      if (left.length) effects.push({ type: 'queue', texts: left });
      if (list(ev.message.created_task_ids).length) effects.push({ type: 'tasksChanged' });
      if (!live) return { state: { ...s, reply: null }, effects: [{ type: 'reload', conversationId: r.conversationId, delayMs: 0 }, ...effects] };
      // The user's row stays until the reload that follows brings the stored one.
      const next = mapRow(s, r.streamingId, (m) => {
        const research = finishedResearch(m.research);
        return research ? { ...ev.message, research } : ev.message;
      });
      return { state: { ...next, reply: null }, effects };
    }

    case 'stopped': {
      if (!r) return noEffects(s);
      const reload: RowEffect = { type: 'reload', conversationId: r.conversationId, delayMs: 900 };
      if (!live) return { state: { ...s, reply: null }, effects: [reload] };
      const next = mapRow(s, r.streamingId, (m) => ({
        ...m,
        id: `stopped-${ev.at}`,
        content: r.text || STOPPED_TEXT,
        research: finishedResearch(m.research),
      }));
      return { state: { ...next, reply: null }, effects: [reload] };
    }

    case 'failed': {
      if (!r) return noEffects(s);
      const effects: RowEffect[] = [];
      if (/^409/.test(ev.message) && ev.message.includes('needs an AI key')) effects.push({ type: 'keySetupDue' });
      if (ev.kind === 'ai_consent_needed' || ev.kind === 'korvi_ai_consent_needed') effects.push({ type: 'consentNeeded' });
      if (!live) {
        return { state: { ...s, reply: null }, effects: [{ type: 'reload', conversationId: r.conversationId, delayMs: 0 }, ...effects] };
      }
      if (ev.retryable && r.text) {
        const next = mapRow(s, r.streamingId, (m) => ({
          ...m,
          id: `unfinished-${ev.at}`,
          content: r.text,
          stopped_early: true,
          retry_text: r.sentText,
          research: finishedResearch(m.research),
        }));
        return { state: { ...next, reply: null }, effects };
      }
      const failed: ChatMessage = {
        id: `failed-${ev.at}`,
        conversation_id: r.conversationId,
        role: 'assistant',
        content: failedReplyText(ev.message),
        failed: true,
        cards: [],
        ...(ev.retryable ? { retry_text: r.sentText } : {}),
      };
      const messages = s.messages.filter((m) => m.id !== r.pendingId).map((m) => (m.id === r.streamingId ? failed : m));
      return { state: { ...s, messages, reply: null }, effects: [...effects, { type: 'restoreDraft', text: r.sentText }] };
    }
  }
}
