// The records a message row reads and the props the main screen hands to the list and its rows.

import type { ReactNode } from 'react';
import type { Card } from '../../core/helpers';

export type { Card } from '../../core/helpers';

export interface ResearchState {
  events?: unknown[];
  startedAt?: number;
  running?: boolean;
}

/** A stored message, or a row the page made while sending (ids "pending-", "streaming-", ...). */
export interface Message {
  id: string;
  conversation_id?: string | null;
  role: 'user' | 'assistant';
  content?: string | null;
  tone?: unknown;
  attachment_ids?: string[] | null;
  created_at?: number | string | null;
  cards?: Card[] | null;
  research?: ResearchState | null;
  sources?: unknown[] | null;
  review?: { status?: string; [k: string]: unknown } | null;
  used_skills?: string[] | null;
  route?: string | null;
  provider?: string | null;
  model?: string | null;
  mode?: string | null;
  agent_mode?: string | null;
  failed?: boolean;
  retry_text?: string | null;
  stopped_early?: boolean;
  created_task_ids?: string[] | null;
  [field: string]: unknown;
}

/** A file of the open chat, as the row needs it to name attachments. */
export interface ChatFile {
  id: string;
  name?: string;
  content_type?: string | null;
  storage_key?: string | null;
  size_bytes?: number | null;
  extraction_status?: string | null;
  status?: string | null;
  progress?: string | null;
  error?: string | null;
  [field: string]: unknown;
}

/** Draws one card of a message; built by the main screen (see `buildRenderCard`). */
export type RenderCard = (card: Card, index: number, message: Message) => ReactNode;

/** Slots a later feature fills; each is optional and the row draws nothing in its place without it. */
export interface RowSlots {
  /** Research progress for a message with `research`; its stop dispatches `korvi:research-stop`. */
  research?: (message: Message) => ReactNode;
  /** Sources row and panel of an assistant reply. */
  sources?: (message: Message) => ReactNode;
  /** Review chip of a reply. */
  review?: (message: Message) => ReactNode;
  /** Reply actions (copy, share, branch) of a settled assistant reply. */
  replyActions?: (message: Message) => ReactNode;
  /** The stopped-early control of a reply that can be tried again; a plain "Try again" without it. */
  stoppedEarly?: (message: Message) => ReactNode;
  /** Softens provider names in a failed reply's text before it is drawn. */
  softenFailedText?: (text: string) => string;
  /** The model part of the reply line; defaults to `replyMetaParts`. */
  replyLine?: (message: Message) => ReactNode;
  /** What agent work did for this message (its runs' steps), after the message's cards. */
  activity?: (message: Message) => ReactNode;
  /** The second opinions asked about a reply; null while it has none. */
  opinions?: (message: Message) => ReactNode;
  /** Asks a first second opinion about a reply. */
  askOpinion?: (message: Message) => void;
}

export interface MessageRowProps {
  message: Message;
  /** The chat's files, to name attachments. */
  files: readonly ChatFile[];
  userName?: string | null;
  /** From personalization `show_model_chip`; shown unless false. */
  showModel?: boolean;
  /** "Try again" on a failed row with `retry_text`. */
  onRetry?: (message: Message) => void;
  /** "Try again" of a reply that stopped early. */
  onTryAgain?: (message: Message) => void;
  tryAgainBusy?: boolean;
  /** " Used Korvi's browser · Show". */
  onShowBrowser?: () => void;
  privateChat?: boolean;
  /** Branch action; offered only when given. */
  onBranch?: (message: Message) => void;
  branching?: boolean;
  /** " Get a second opinion"; offered on assistant replies while no review runs. */
  onSecondOpinion?: (message: Message) => void;
  /** Placed after the cards' chips: the message's second-opinion cards. */
  after?: ReactNode;
  renderCard: RenderCard;
  /** Always false in this build. */
  developerMode?: boolean;
  /** Mode divider drawn above the row ("agent" or "chat"); see `modeDividers`. */
  divider?: 'agent' | 'chat' | null;
  slots?: RowSlots;
}
