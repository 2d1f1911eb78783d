// A spoken turn while a cloud task of the open chat works: the task hears it first, and either
// answers it itself (a status, a change, a stop) or hands it back to be sent as a chat message.

import { api } from '../../core/apiTable';
import { refusalOf } from '../../core/api';
import { safeStop } from '../../core/helpers';

/** Longer spoken turns go to the chat as they are. */
export const CLOUD_TASK_TEXT_MAX = 2_000;
/** How long the task's answer stays on screen. */
export const CLOUD_ANSWER_MS = 6_000;
const SAID_MAX = 400;

/** What became of a turn the task heard: sent to the chat, or answered here (and maybe a stop to post). */
export type CloudTaskOutcome = { send: true } | { send: false; say: string; stopPath: string | null };

const SEND: CloudTaskOutcome = { send: true };
const cut = (v: unknown): string => (typeof v === 'string' ? v.trim().slice(0, SAID_MAX) : '');

/** The task's reply, read by its status and body. */
export function cloudTaskOutcome(status: number, body: unknown): CloudTaskOutcome {
  const b = body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  if (status === 409) {
    const detail = cut(b.detail);
    return b.code === 'cannot_take_messages' && detail ? { send: false, say: detail, stopPath: null } : SEND;
  }
  if (status !== 200 && status !== 202) return SEND;
  const answer = cut(b.answer);
  if (!answer || (b.routed !== 'status' && b.routed !== 'change' && b.routed !== 'stop')) return SEND;
  if (b.routed !== 'stop' || b.done !== false) return { send: false, say: answer, stopPath: null };
  const task = b.task && typeof b.task === 'object' ? (b.task as { stop?: unknown }) : {};
  return { send: false, say: answer, stopPath: safeStop(task.stop)?.path ?? null };
}

/**
 * Offers the turn to the chat's cloud task. Resolves to the line Korvi should say instead of
 * sending, or null when the turn goes to the chat. A stop the task asks for is posted here.
 */
export async function offerToCloudTask(conversationId: string, text: string): Promise<string | null> {
  let outcome: CloudTaskOutcome;
  try {
    outcome = cloudTaskOutcome(200, await api.cloudTaskMessage(conversationId, text));
  } catch (err) {
    const refused = refusalOf(err);
    outcome = refused ? cloudTaskOutcome(refused.status, refused.body) : SEND;
  }
  if (outcome.send) return null;
  if (outcome.stopPath) await api.cloudActivityStop(outcome.stopPath).catch(() => {});
  return outcome.say;
}
