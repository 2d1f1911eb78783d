// Records the main screen reads from the backend. Only the members it reads are named; the rest
// travel along untouched.

import type { Message } from './messages/types';

/** A message row: a stored message or one the page made while sending. */
export type ChatMessage = Message;

export interface Conversation {
  id: string;
  project_id?: string;
  title?: string;
  is_private?: boolean;
  agent_mode?: string;
  archived_at?: unknown;
  created_at?: unknown;
  message_count?: number;
  model_choice?: { provider?: string; level?: string } | null;
  [field: string]: unknown;
}

export interface Project {
  id: string;
  name?: string;
  is_general?: boolean;
  [field: string]: unknown;
}

export type { ChatFile } from './messages/types';

export interface Task {
  id: string;
  status?: string;
  kind?: string;
  conversation_id?: string;
  [field: string]: unknown;
}

export interface Dashboard {
  tasks: Task[];
  pending_approvals: unknown[];
  memory_candidates: unknown[];
  skill_candidates: unknown[];
  task_total: number;
}

export interface MainContext {
  project: Project;
  conversation: Conversation;
}

export const EMPTY_DASHBOARD: Dashboard = {
  tasks: [],
  pending_approvals: [],
  memory_candidates: [],
  skill_candidates: [],
  task_total: 0,
};

export const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
