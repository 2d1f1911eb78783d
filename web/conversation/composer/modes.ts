// Chat and Agent modes: a chat's mode, a message's turn mode, the dividers in the message list
// and the stop request of a working item.

import { safeStop } from '../../core/helpers';

export type ChatMode = 'chat' | 'agent';

export const MODE_TEXT = {
  names: { chat: 'Chat', agent: 'Agent' },
  radio: { chat: 'Chat mode', agent: 'Agent mode' },
  group: 'Chat or Agent',
  titles: {
    agent: 'Agent: give a goal; Korvi plans it and does it.',
    chat: "Chat: Korvi answers; nothing runs without your OK.",
  },
  blocked: "Tasks can't run in a Private chat. Leave Private mode to use them.",
  locked: 'Stop to switch',
  explainer: 'Agent plans the steps, works on its own and asks before anything that sends, spends or changes',
} as const;

export function chatMode(chat: { mode?: unknown; agent_mode?: unknown } | null | undefined): ChatMode {
  if (!chat) return 'chat';
  const mode = chat.mode ?? chat.agent_mode;
  return mode === 'agent' ? 'agent' : 'chat';
}

interface TurnMessage {
  role?: unknown;
  agent_mode?: unknown;
  model?: unknown;
}

export function turnMode(m: TurnMessage): ChatMode | null {
  if (m.agent_mode === 'chat' || m.agent_mode === 'agent') return m.agent_mode;
  if (m.role !== 'assistant') return null;
  if (m.model === 'agent-mode') return 'agent';
  return typeof m.model === 'string' && m.model ? 'chat' : null;
}

/**
 * Message index → divider. Turns are a user message and the replies up to the next one; a
 * turn's mode is the first turn mode among its messages; a turn whose mode differs from the one
 * before it (chat before the first) gets a divider on its first message.
 */
export function modeDividers(messages: readonly TurnMessage[]): Map<number, ChatMode> {
  const out = new Map<number, ChatMode>();
  let before: ChatMode = 'chat';
  let i = 0;
  while (i < messages.length) {
    let end = i + 1;
    while (end < messages.length && messages[end].role !== 'user') end++;
    let mode: ChatMode | null = null;
    for (let k = i; k < end && mode === null; k++) mode = turnMode(messages[k]);
    if (mode !== null && mode !== before) {
      out.set(i, mode);
      before = mode;
    }
    i = end;
  }
  return out;
}

export interface WorkingItem {
  kind: string;
  id: string;
  title: string;
  stop: { method: 'POST'; path: string } | null;
}

export { safeStop };

export function workingItem(raw: unknown): WorkingItem | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.kind !== 'string' || typeof r.id !== 'string') return null;
  const title = typeof r.title === 'string' ? r.title.slice(0, 120) : '';
  return { kind: r.kind, id: r.id, title, stop: safeStop(r.stop) };
}
