// Which chat a project opens on: the screen always opens on an empty chat, reusing one when it can.

import { titleFromText } from './sendPlan';
import type { ChatMessage, Conversation } from '../types';

export const NEW_TITLE = 'New conversation';

export interface RestoreOps {
  messages(conversationId: string): Promise<ChatMessage[]>;
  conversations(projectId: string): Promise<Conversation[]>;
  rename(conversationId: string, title: string): Promise<unknown>;
  create(projectId: string): Promise<Conversation>;
}

export async function restoreConversation(
  ops: RestoreOps,
  projectId: string,
  storedId: string | null,
  fallback: Conversation | null,
): Promise<Conversation> {
  const id = storedId || fallback?.id || null;
  const [messages, list] = await Promise.all([
    // A stored id of a chat that is gone reads as a chat with nothing to reuse.
    id ? ops.messages(id).catch(() => null) : Promise.resolve(null),
    ops.conversations(projectId),
  ]);
  const last = id ? list.find((c) => c.id === id) : undefined;
  if (last && messages) {
    if (messages.length === 0) return last;
    if (last.title === NEW_TITLE) {
      const first = messages.find((m) => m.role === 'user');
      if (first) await ops.rename(last.id, titleFromText(first.content ?? '')).catch(() => {});
    }
  }
  return emptyChatOf(list) ?? createOnce(ops, projectId);
}

// Two loads at start (the screen mounted again while the backend came up, a reload racing the
// first) would each find no empty chat and each make one; they share the one being made instead.
const creating = new Map<string, Promise<Conversation>>();

function createOnce(ops: Pick<RestoreOps, 'create'>, projectId: string): Promise<Conversation> {
  let made = creating.get(projectId);
  if (!made) {
    made = ops.create(projectId).finally(() => creating.delete(projectId));
    creating.set(projectId, made);
  }
  return made;
}

/** A project's saved chat with nothing in it yet, which a new chat reuses instead of adding another. */
export function emptyChatOf(list: Conversation[]): Conversation | null {
  return list.find((c) => c.message_count === 0 && !c.is_private && !c.archived_at) ?? null;
}

/**
 * The chat "New chat" opens: an empty one the project already has (asked afresh, as the list on
 * screen may be older than the last send), else a new one.
 */
export async function emptyOrNewChat(ops: Pick<RestoreOps, 'conversations' | 'create'>, projectId: string): Promise<Conversation> {
  const list = await ops.conversations(projectId).catch(() => []);
  return emptyChatOf(list) ?? createOnce(ops, projectId);
}
