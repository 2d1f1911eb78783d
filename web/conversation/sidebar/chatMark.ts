// The mark on a chat row: Korvi is working there, something there failed since the user last looked,
// or there is news since then.

import { readStorage } from '../../core/stores';
import { parseTime } from '../notices/notify';
import { isRunningStatus } from '../screen/mainData';
import type { Conversation, Task } from '../types';
import type { ChatMark } from './ChatRow';

const SEEN_KEY = 'korvi-chat-seen';

export function conversationBadge(c: Conversation, tasks: readonly Task[], lastSeenAt: number | null, openId: string | null): ChatMark {
  const own = tasks.filter((t) => t.conversation_id === c.id && !t.parent_task_id);
  if (own.some((t) => isRunningStatus(t.status))) return 'busy';
  if (c.id === openId) return null;
  if (own.some((t) => t.status === 'failed' && parseTime(t.updated_at) > (lastSeenAt ?? 0))) return 'failed';
  if (lastSeenAt !== null && parseTime(c.last_message_at) > lastSeenAt) return 'unread';
  return null;
}

/** When each chat was last open, from the page's storage; an unreadable record knows nothing. */
export function readSeenMap(): Record<string, number> {
  try {
    const v = JSON.parse(readStorage(SEEN_KEY) ?? '{}') as unknown;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, number>) : {};
  } catch {
    return {};
  }
}
