// What the main screen holds, and the storage keys that survive a restart.

import { readStorage, removeStorage, writeStorage } from '../../core/stores';
import { type ChatFile, type Conversation, type Dashboard, EMPTY_DASHBOARD, type MainContext, type Project } from '../types';

export interface MainData {
  context: MainContext | null;
  activeProjectId: string | null;
  conversation: Conversation | null;
  conversations: Conversation[];
  listFailed: boolean;
  everyday: Conversation[];
  archived: Conversation[];
  projects: Project[] | null;
  files: ChatFile[];
  attachmentIds: string[];
  dashboard: Dashboard;
  providers: unknown[];
  schedules: unknown[];
  aiMode: string | null;
  online: boolean;
  loadedOnce: boolean;
  personalization: Record<string, unknown> | null;
  user: { id?: string; display_name?: string } | null;
  error: string;
  notice: string;
  uploadLine: string;
  contextInfo: unknown;
  /** The backend's last answer about syncing chats with the account (cloud mode only). */
  syncStatus: unknown;
}

export const initialData = (): MainData => ({
  context: null,
  activeProjectId: readStorage(ACTIVE_PROJECT_KEY),
  conversation: null,
  conversations: [],
  listFailed: false,
  everyday: [],
  archived: [],
  projects: null,
  files: [],
  attachmentIds: [],
  dashboard: EMPTY_DASHBOARD,
  providers: [],
  schedules: [],
  aiMode: null,
  online: false,
  loadedOnce: false,
  personalization: null,
  user: null,
  error: '',
  notice: '',
  uploadLine: '',
  contextInfo: null,
  syncStatus: null,
});

export const ACTIVE_PROJECT_KEY = 'korvi-active-project-id';
const ACTIVE_CONVERSATION_KEY = 'korvi-active-conversation-id';
const SEEN_KEY = 'korvi-chat-seen';

export function storedConversationId(projectId: string): string | null {
  return readStorage(`${ACTIVE_CONVERSATION_KEY}:${projectId}`);
}

/** Remembers the chat a project last had open; private chats are never remembered. */
export function rememberConversation(c: Conversation): void {
  if (c.is_private || !c.project_id) return;
  writeStorage(`${ACTIVE_CONVERSATION_KEY}:${c.project_id}`, c.id);
}

export function rememberProject(id: string): void {
  writeStorage(ACTIVE_PROJECT_KEY, id);
}

/** Notes when a non-private chat was last open. */
export function markSeen(c: Conversation, now: number = Date.now()): void {
  if (c.is_private) return;
  let seen: Record<string, number> = {};
  try {
    const parsed = JSON.parse(readStorage(SEEN_KEY) ?? '{}') as unknown;
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) seen = parsed as Record<string, number>;
  } catch {
    // an unreadable record starts again
  }
  seen[c.id] = now;
  writeStorage(SEEN_KEY, JSON.stringify(seen));
}

export const KEY_SETUP_LATER = 'korvi-key-setup-later';

/** The own-keys prompt is due again: drop its put-off mark from session storage. */
export function clearKeySetupLater(): void {
  try {
    removeStorage(KEY_SETUP_LATER, window.sessionStorage);
  } catch {
    // no session storage: nothing was put off
  }
}

export const isRunningStatus = (s: unknown) =>
  s === 'queued' || s === 'planning' || s === 'delegated' || s === 'sandboxing' || s === 'awaiting_approval' || s === 'executing';
