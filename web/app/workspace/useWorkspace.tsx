// The main screen's side of the workspace panel: what it is asked to show (a file to view, from
// `korvi:view-file`), whether it is busy, what opens it, and the panel itself with its resize
// handle and, in a narrow window, the scrim that closes the drawer.

import { useCallback, useEffect, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { PanelRight } from 'lucide-react';
import { ResizeHandle } from '../../core/ui';
import type { useLayout } from '../../conversation/frame/useLayout';
import { type BusyFile, type BusyItem, type BusyTask, busyItem, controlTask } from './busy';
import { WorkspacePanel, type WorkspacePanelProps } from './WorkspacePanel';

export const VIEW_FILE_EVENT = 'korvi:view-file';

/** A file to show in the panel's viewer: {kind, id, name}. */
export interface ViewTarget {
  kind: 'artifact' | 'upload' | 'project';
  id: string;
  name: string;
}

export function viewTargetOf(detail: unknown): ViewTarget | null {
  if (!detail || typeof detail !== 'object') return null;
  const d = detail as Record<string, unknown>;
  if ((typeof d.id !== 'string' && typeof d.id !== 'number') || d.id === '') return null;
  const kind = d.kind === 'artifact' || d.kind === 'project' ? d.kind : 'upload';
  return { kind, id: String(d.id), name: typeof d.name === 'string' ? d.name : '' };
}

/**
 * What the panel shows, decided before the layout so the layout knows it is busy; `bind` hands it
 * the layout's opener once that exists, so a file asked to be viewed opens a closed panel.
 */
export function useWorkspaceSubject(openId: string | null, tasks: readonly BusyTask[], files: readonly BusyFile[]) {
  const [viewing, setViewing] = useState<ViewTarget | null>(null);
  // Task details or the cloud view, which the screen puts in the panel after the layout is known.
  const [shownElsewhere, setShownElsewhere] = useState(false);
  // What a pack asked the panel to show (its chart, say), with the pack's title for the head.
  const [pack, setPack] = useState<{ node: ReactElement; title: string } | null>(null);
  const open = useRef<() => void>(() => {});
  useEffect(() => {
    const onView = (e: Event) => {
      const target = viewTargetOf((e as CustomEvent).detail);
      if (!target) return;
      setViewing(target);
      open.current();
    };
    window.addEventListener(VIEW_FILE_EVENT, onView);
    return () => window.removeEventListener(VIEW_FILE_EVENT, onView);
  }, []);
  // A file viewed in one chat is not carried into another.
  useEffect(() => setViewing(null), [openId]);
  const busy = busyItem(tasks, files, openId);
  return {
    viewing,
    closeViewer: useCallback(() => setViewing(null), []),
    busy,
    /** Anything the layout counts as busy: a running task or file, a file being viewed, task details or the cloud view. */
    layoutBusy: busy !== null || viewing !== null || shownElsewhere || pack !== null,
    pack,
    /** A pack shows an element in the panel (null takes it away); the panel opens for it. */
    showPackNode: useCallback((node: ReactElement | null, title?: string) => {
      setPack(node ? { node, title: title || 'Chart' } : null);
      if (node) open.current();
    }, []),
    /** The screen says whether it shows task details or the cloud view in the panel. */
    showing: setShownElsewhere,
    bind: (opener: () => void) => {
      open.current = opener;
    },
    /** The panel opens itself when the assistant starts using its browser in this chat. */
    browserStarted: useCallback(() => open.current(), []),
  };
}

/**
 * Task details share the panel with the viewed file, one at a time: whichever was asked for last
 * stays. They belong to the chat and the panel they were opened in, so opening another chat or
 * closing the panel closes them.
 */
export function useTaskDetailsPlace(o: {
  viewing: ViewTarget | null;
  closeViewer(): void;
  taskId: string | null;
  closeTask(): void;
  openId: string | null;
  panelVisible: boolean;
}) {
  const { viewing, closeViewer, taskId, closeTask, openId, panelVisible } = o;
  const last = useRef({ closeViewer, closeTask });
  last.current = { closeViewer, closeTask };
  useEffect(() => {
    if (viewing) last.current.closeTask();
  }, [viewing]);
  useEffect(() => {
    if (taskId !== null) last.current.closeViewer();
  }, [taskId]);
  const opened = useRef(openId);
  useEffect(() => {
    if (opened.current !== openId) last.current.closeTask();
    opened.current = openId;
  }, [openId]);
  useEffect(() => {
    if (!panelVisible) last.current.closeTask();
  }, [panelVisible]);
}

/**
 * The key the panel's Memory, Skills and Files sections reload on: it changes each time a dialog
 * where the user may have changed what they list (Settings, the memory or skills screens) closes.
 */
export function useSectionsRefresh(dialogOpen: boolean): number {
  const [key, setKey] = useState(0);
  const was = useRef(dialogOpen);
  useEffect(() => {
    if (was.current && !dialogOpen) setKey((k) => k + 1);
    was.current = dialogOpen;
  }, [dialogOpen]);
  return key;
}

type Frame = ReturnType<typeof useLayout>;

export function WorkspaceToggle({ frame }: { frame: Frame }) {
  const label = frame.workspace.visible ? 'Hide workspace' : 'Show workspace';
  return (
    <button type="button" className="icon-btn ws-toggle" title={label} aria-label={label} aria-pressed={frame.workspace.visible} onClick={frame.toggleWorkspace}>
      <PanelRight size={16} aria-hidden="true" />
    </button>
  );
}

export interface WorkspaceDockProps extends Omit<WorkspacePanelProps, 'expanded' | 'drawer' | 'pinned' | 'onPin' | 'onClose' | 'control' | 'viewer'> {
  frame: Frame;
  openId: string | null;
  viewer: ReactNode;
  busy: BusyItem | null;
  onStopControl(taskId: string): Promise<unknown>;
}

export function WorkspaceDock({ frame, openId, onStopControl, ...panel }: WorkspaceDockProps) {
  const [stopping, setStopping] = useState(false);
  const ws = frame.workspace;
  if (!ws.visible) return null;
  const task = controlTask(panel.tasks, openId);
  const control = task
    ? {
        task,
        stopping,
        onStop: () => {
          setStopping(true);
          void onStopControl(task.id).finally(() => setStopping(false));
        },
      }
    : null;
  return (
    <>
      {ws.drawer && <button type="button" className="kc-plain ws-scrim" aria-label="Close workspace" data-testid="workspace-scrim" onClick={frame.closeWorkspace} />}
      {frame.workspaceHandle && <ResizeHandle {...frame.workspaceHandle} />}
      <WorkspacePanel
        {...panel}
        expanded={ws.expanded}
        drawer={ws.drawer}
        pinned={ws.state === 'pinned'}
        onPin={frame.pinWorkspace}
        onClose={frame.closeWorkspace}
        control={control}
      />
    </>
  );
}
