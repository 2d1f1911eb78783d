// What a feature offers the main screen, in one record of its own: the chat cards it draws, the
// approval it draws in place of the general one, the settings sections it lends, and the dialogs
// that open themselves. The app lists the records and the screen walks the list, so a feature
// is wired by adding its record, not by naming its parts in the screen.

import type { ComponentType, ReactNode } from 'react';
import type { Card } from './helpers';

/** What a chat card may ask of the screen around it. */
export interface CardCallbacks {
  onEditSchedule?: (card: Card) => void;
  onOpenScheduled?: () => void;
  /** Something the card changed (reloads the schedules). */
  onChanged?: () => void;
  onShowCoding?: (sessionId: string) => void;
  /** Puts "Keep working on " + name + ": " in the composer. */
  onKeepWorking?: (name: string) => void;
  /** Makes that file the only attachment and puts "Edit this image: " in the composer. */
  onEditImage?: (fileId: string) => void;
  /** Puts the video prompt in the composer. */
  onMakeAnotherVideo?: (card: Card) => void;
  onOpenChat?: (conversationId: string) => void;
  /** Opens the settings dialog (at the account tab). */
  onOpenDiagnostics?: () => void;
  onReloadMessages?: () => void;
}

/** One card of a message as its renderer gets it. */
export interface CardProps extends CardCallbacks {
  card: Card;
  messageId: string;
  createdAt?: unknown;
  conversationId: string;
  index: number;
  /** No reply is running and this is the last message. */
  researchActive?: boolean;
  /** The assistant is speaking (an open skill suggestion waits). */
  speaking?: boolean;
}

/** A renderer for card types (for `file` of kind "research_report" use "research_report"). */
export interface CardRenderer {
  types: readonly string[];
  render: ComponentType<CardProps>;
}

/** An approval waiting below the chat, for a renderer that draws one tool's approvals. */
export interface ApprovalProps {
  approval: { id: string; tool?: string; payload?: unknown };
  disabled: boolean;
  onDecide: (decision: 'approved' | 'rejected') => Promise<unknown>;
}

/** What the settings dialog lends the sections features contribute. */
export interface SettingsContext {
  /** Opens the memory manager over the dialog. */
  onManageMemory?: () => void;
  /** Tells the screen of a personal record the backend accepted. */
  onSaved: (record: Record<string, unknown>) => void;
  /** The pack list changed (a pack switched on or off). */
  packsChanged?: () => void;
}

/** Sections by settings tab; the sections several features lend one tab are drawn in list order. */
export type SettingsSections = Partial<Record<string, ReactNode>>;

export interface Contribution {
  /** Names the feature (tests and the composed list). */
  name: string;
  cards?: readonly CardRenderer[];
  /** Approvals of a tool this feature draws itself. */
  approvals?: Readonly<Record<string, ComponentType<ApprovalProps>>>;
  settings?: (ctx: SettingsContext) => SettingsSections;
  /** Dialogs that open themselves (from page events or the shell), mounted once over the screen. */
  overlays?: readonly ComponentType[];
}
