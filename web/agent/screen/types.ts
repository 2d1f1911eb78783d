// The chat as agent work reads it from the main screen: the conversation's own records fit these.

import type { Card } from '../../core/helpers';

export interface ChatRow {
  id: string;
  role?: string;
  content?: string | null;
  created_at?: unknown;
  provider?: string | null;
  cards?: readonly Card[] | null;
  /** A review of this reply, as the backend stored it. */
  review?: unknown;
  /** A streaming reply's research progress. */
  research?: { events?: unknown[]; startedAt?: number; running?: boolean } | null;
}

export interface OpenChat {
  id: string;
  is_private?: boolean;
}

export interface TaskRow {
  id: string;
  status?: string;
  conversation_id?: string;
  [field: string]: unknown;
}
