// The main screen's frame: window width, remembered panel sizes, sidebar collapse and the workspace
// panel's state, turned into the shell's classes and custom properties and the resize handlers.

import { type CSSProperties, useCallback, useEffect, useRef, useState } from 'react';
import { readStorage, writeStorage } from '../../core/stores';
import './frame.css';
import {
  type PanelSizes,
  SIDEBAR_COLLAPSED,
  SIDEBAR_COLLAPSED_KEY,
  WORKSPACE_PANE_KEY,
  type WorkspaceState,
  computeLayout,
  dragSidebar,
  dragWorkspace,
  drawerWidth,
  isNarrow,
  readPanelSizes,
  requestedWorkspace,
  storedWorkspaceDefault,
  toggleSidebar,
  workspaceShown,
  writePanelSizes,
} from './layout';

function useWindowWidth(): number {
  const [w, setW] = useState(() => window.innerWidth);
  useEffect(() => {
    const on = () => setW(window.innerWidth);
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return w;
}

export function useLayout(conversationId: string | null, busy: boolean) {
  const W = useWindowWidth();
  const [sizes, setSizes] = useState<PanelSizes>(readPanelSizes);
  const sizesRef = useRef(sizes);
  sizesRef.current = sizes;
  const [userCollapsed, setUserCollapsed] = useState(() => readStorage(SIDEBAR_COLLAPSED_KEY) === '1');
  const [keepSidebar, setKeepSidebar] = useState(false);
  const [resizing, setResizing] = useState(false);
  const [defaultPane, setDefaultPane] = useState(() => storedWorkspaceDefault(readStorage(WORKSPACE_PANE_KEY)));
  const [perChat, setPerChat] = useState<Record<string, WorkspaceState>>({});

  const narrow = isNarrow(W);
  const state: WorkspaceState = (conversationId && perChat[conversationId]) || defaultPane;
  const shown = workspaceShown(state, busy, narrow);
  // In a narrow window the panel lies over the chat as a drawer and takes no room from the columns.
  const overlay = shown.visible && shown.overlay;
  const computed = computeLayout({
    windowWidth: W,
    sizes,
    userCollapsed,
    keepSidebar,
    workspaceVisible: shown.visible && !overlay,
    workspaceExpanded: shown.expanded,
  });
  const layout = overlay ? { ...computed, width: drawerWidth(W, requestedWorkspace(W, sizes, shown.expanded)) } : computed;
  const collapsed = userCollapsed || layout.sidebarAutoCollapsed;
  const column = shown.visible && !overlay && layout.workspace === 'column';
  const drawer = overlay || (shown.visible && layout.workspace === 'drawer');

  const setChatState = useCallback(
    (s: WorkspaceState) => {
      if (conversationId) setPerChat((m) => ({ ...m, [conversationId]: s }));
    },
    [conversationId],
  );

  const onToggleSidebar = useCallback(() => {
    const next = toggleSidebar({ userCollapsed, autoCollapsed: layout.sidebarAutoCollapsed, keepSidebar });
    setKeepSidebar(next.keepSidebar);
    if (next.userCollapsed !== userCollapsed) {
      setUserCollapsed(next.userCollapsed);
      writeStorage(SIDEBAR_COLLAPSED_KEY, next.userCollapsed ? '1' : '0');
    }
  }, [userCollapsed, keepSidebar, layout.sidebarAutoCollapsed]);

  /** The header's toggle: hides a visible panel, shows a hidden one, and makes that the default. */
  const toggleWorkspace = useCallback(() => {
    const next = shown.visible ? 'closed' : 'open';
    setDefaultPane(next);
    writeStorage(WORKSPACE_PANE_KEY, next);
    setChatState(next);
  }, [shown.visible, setChatState]);

  /** The panel asks to be seen (a file opened, a browser started...): only a closed panel opens. */
  const openWorkspace = useCallback(() => {
    if (state === 'closed') setChatState('open');
  }, [state, setChatState]);

  const endDrag = useCallback(() => {
    setResizing(false);
    writePanelSizes(sizesRef.current);
  }, []);
  // The ref moves with every step so that an end in the same tick (the arrow keys) stores the new sizes.
  const resizeTo = (change: (s: PanelSizes) => PanelSizes) => {
    sizesRef.current = change(sizesRef.current);
    setSizes(sizesRef.current);
  };
  const sidebarHandle = {
    side: 'sidebar',
    label: 'Resize the sidebar',
    sizes,
    onStart: () => setResizing(true),
    onDrag: (dx: number, start: PanelSizes) =>
      resizeTo((s) => ({ ...s, sidebar: dragSidebar(start.sidebar, dx, W, shown.visible ? layout.width : 0) })),
    onEnd: endDrag,
  };
  const workspaceHandle = {
    side: 'workspace',
    label: 'Resize the right panel',
    sizes,
    onStart: () => setResizing(true),
    onDrag: (dx: number, start: PanelSizes) => {
      const from = shown.expanded ? start.workspaceExpanded || layout.width : start.workspace;
      const width = dragWorkspace(from, dx, W, collapsed ? SIDEBAR_COLLAPSED : start.sidebar);
      resizeTo((s) => (shown.expanded ? { ...s, workspaceExpanded: width } : { ...s, workspace: width }));
    },
    onEnd: endDrag,
  };

  const classes = ['app-shell'];
  if (collapsed) classes.push('sidebar-collapsed');
  if (resizing) classes.push('resizing');
  classes.push(column ? (shown.expanded ? 'ws-expanded' : 'ws-slim') : 'ws-hidden');
  const style = {
    '--sidebar-w': `${sizes.sidebar}px`,
    '--workspace-w': `${sizes.workspace}px`,
    ...(sizes.workspaceExpanded ? { '--workspace-w-expanded': `${sizes.workspaceExpanded}px` } : {}),
    ...(column ? { '--ws-col': `${layout.width}px` } : {}),
    '--drawer-w': `${drawer ? layout.width : 380}px`,
  } as CSSProperties;

  return {
    className: classes.join(' '),
    style,
    narrow,
    sidebarCollapsed: collapsed,
    userCollapsed,
    onToggleSidebar,
    /** The sidebar handle is offered only while it is open in a wide window. */
    sidebarHandle: !collapsed && !narrow ? sidebarHandle : null,
    workspace: { state, ...shown, column, drawer, width: layout.width },
    workspaceHandle: column ? workspaceHandle : null,
    toggleWorkspace,
    openWorkspace,
    pinWorkspace: (pinned: boolean) => setChatState(pinned ? 'pinned' : 'auto'),
    closeWorkspace: () => setChatState('closed'),
  };
}
