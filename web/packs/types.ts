// What the backend says about a pack, and what the main screen hands to pack screens and cards.

import type { ReactElement } from 'react';

export type PackState = 'ok' | 'stale' | 'updating' | 'offline' | 'not_configured' | 'unauthorized' | 'off';

export interface PackStatus {
  state?: PackState | string;
  message?: string | null;
  last_ok?: number | null;
  last_scan?: number | null;
}

export interface Pack {
  id: string;
  name: string;
  description?: string;
  enabled: boolean;
  default_screen?: string | null;
  sidebar?: { icon?: string; label?: string; badge?: number | null };
  status?: PackStatus;
}

export interface PackTarget {
  packId: string;
  screen: string;
  params?: Record<string, unknown>;
}

export interface PackContext {
  openSettings: () => void;
  openPack: (target: PackTarget) => void;
  askKorvi: (text: string) => void;
  showInWorkspace: (element: ReactElement | null, title?: string) => void;
  refreshPacks: () => void;
}

/** A chat card record as the message list holds it. */
export interface PackCard {
  type: string;
  [field: string]: unknown;
}
