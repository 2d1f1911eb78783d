// The three columns: how wide the sidebar, the chat and the workspace panel are for a window width,
// when the workspace becomes a drawer over the chat, and what a resize drag may make of them.

import { readStorage, writeStorage } from '../../core/stores';

export const MARGIN = 8;
export const SIDEBAR_COLLAPSED = 60;
export const CHAT_MIN = 560;
export const SIDEBAR_MIN = 220;
export const SIDEBAR_MAX = 440;
export const WORKSPACE_MIN = 320;
export const DRAWER_MAX = 560;
export const NARROW_BELOW = 1100;

export const PANEL_SIZES_KEY = 'korvi-panel-sizes';
export const SIDEBAR_COLLAPSED_KEY = 'korvi-sidebar-collapsed';
export const WORKSPACE_PANE_KEY = 'korvi-workspace-pane';

export interface PanelSizes {
  sidebar: number;
  workspace: number;
  /** 0: none stored. */
  workspaceExpanded: number;
}

export const DEFAULT_SIZES: PanelSizes = { sidebar: 272, workspace: 316, workspaceExpanded: 0 };

export function parsePanelSizes(raw: string | null): PanelSizes {
  if (raw === null) return DEFAULT_SIZES;
  let v: unknown;
  try {
    v = JSON.parse(raw);
  } catch {
    return DEFAULT_SIZES;
  }
  const rec = (v && typeof v === 'object' ? v : {}) as Record<string, unknown>;
  const num = (k: keyof PanelSizes) => {
    const x = rec[k];
    return typeof x === 'number' && Number.isFinite(x) ? x : DEFAULT_SIZES[k];
  };
  return { sidebar: num('sidebar'), workspace: num('workspace'), workspaceExpanded: num('workspaceExpanded') };
}

export const readPanelSizes = () => parsePanelSizes(readStorage(PANEL_SIZES_KEY));
export const writePanelSizes = (s: PanelSizes) => writeStorage(PANEL_SIZES_KEY, JSON.stringify(s));

export const isNarrow = (windowWidth: number) => windowWidth < NARROW_BELOW;

export function defaultExpandedWidth(windowWidth: number): number {
  return Math.min(760, Math.max(360, Math.round(windowWidth * 0.42)));
}

/** The chat column's width for a sidebar width and a workspace column width (0: none). */
export function chatWidth(windowWidth: number, sidebar: number, workspace: number): number {
  return windowWidth - 2 * MARGIN - MARGIN * (workspace > 0 ? 2 : 1) - sidebar - workspace;
}

export type WorkspaceState = 'closed' | 'open' | 'pinned' | 'auto';

export interface WorkspaceShown {
  visible: boolean;
  expanded: boolean;
  overlay: boolean;
}

export function workspaceShown(state: WorkspaceState, busy: boolean, narrow: boolean): WorkspaceShown {
  switch (state) {
    case 'closed':
      return { visible: false, expanded: false, overlay: narrow };
    case 'pinned':
      return { visible: true, expanded: true, overlay: narrow };
    case 'open':
      return { visible: true, expanded: busy, overlay: narrow };
    case 'auto':
      return narrow ? { visible: busy, expanded: busy, overlay: true } : { visible: true, expanded: busy, overlay: false };
  }
}

/** The user's default panel state: only "open" and "closed" are kept; anything else reads as closed. */
export function storedWorkspaceDefault(raw: string | null): 'open' | 'closed' {
  return raw === 'open' ? 'open' : 'closed';
}

export interface LayoutInput {
  windowWidth: number;
  sizes: PanelSizes;
  userCollapsed: boolean;
  keepSidebar: boolean;
  workspaceVisible: boolean;
  workspaceExpanded: boolean;
}

export interface Layout {
  workspace: 'none' | 'column' | 'drawer';
  /** The column's or drawer's width; 0 when none. */
  width: number;
  /** The layout collapsed the sidebar for lack of room. */
  sidebarAutoCollapsed: boolean;
}

/** The width the workspace asks for: the expanded or the slim stored width, at least the minimum. */
export function requestedWorkspace(windowWidth: number, sizes: PanelSizes, expanded: boolean): number {
  return Math.max(WORKSPACE_MIN, expanded ? sizes.workspaceExpanded || defaultExpandedWidth(windowWidth) : sizes.workspace);
}

/** A drawer over the chat: the requested width within the drawer's bounds and the window. */
export function drawerWidth(windowWidth: number, requested: number): number {
  return Math.max(WORKSPACE_MIN, Math.min(requested, DRAWER_MAX, windowWidth - 80));
}

export function computeLayout(i: LayoutInput): Layout {
  const W = i.windowWidth;
  const requested = requestedWorkspace(W, i.sizes, i.workspaceExpanded);
  const crowded = !i.userCollapsed && !i.keepSidebar && chatWidth(W, i.sizes.sidebar, 0) < CHAT_MIN;
  if (!i.workspaceVisible) return { workspace: 'none', width: 0, sidebarAutoCollapsed: crowded };
  const states: boolean[] = i.userCollapsed ? [true] : i.keepSidebar ? [false] : [false, true];
  for (const collapsed of states) {
    const sidebar = collapsed ? SIDEBAR_COLLAPSED : i.sizes.sidebar;
    const room = W - 4 * MARGIN - sidebar - CHAT_MIN;
    if (room >= WORKSPACE_MIN)
      return { workspace: 'column', width: Math.min(requested, room), sidebarAutoCollapsed: collapsed && !i.userCollapsed };
  }
  return {
    workspace: 'drawer',
    width: drawerWidth(W, requested),
    sidebarAutoCollapsed: crowded,
  };
}

/** The sidebar's width during a drag; `workspace` is the panel's width while it is visible, else 0. */
export function dragSidebar(start: number, distance: number, windowWidth: number, workspace: number): number {
  return Math.round(Math.max(SIDEBAR_MIN, Math.min(SIDEBAR_MAX, start + distance, windowWidth - workspace - CHAT_MIN - 40)));
}

/** The workspace's width during a drag; dragging left (a negative distance) widens it. */
export function dragWorkspace(start: number, distance: number, windowWidth: number, sidebar: number): number {
  return Math.round(Math.max(WORKSPACE_MIN, Math.min(start - distance, windowWidth - sidebar - CHAT_MIN - 40, windowWidth * 0.7)));
}

/** The sidebar toggle: a layout collapse is overridden, an override is dropped, else the choice flips. */
export function toggleSidebar(s: { userCollapsed: boolean; autoCollapsed: boolean; keepSidebar: boolean }): {
  userCollapsed: boolean;
  keepSidebar: boolean;
} {
  if (s.autoCollapsed) return { userCollapsed: s.userCollapsed, keepSidebar: true };
  if (s.keepSidebar) return { userCollapsed: s.userCollapsed, keepSidebar: false };
  return { userCollapsed: !s.userCollapsed, keepSidebar: false };
}
