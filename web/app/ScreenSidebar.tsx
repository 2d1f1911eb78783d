// The main screen's sidebar as the app fills it: the chat list's actions, where a task opened from
// it shows its details, the menus, the bell's feed, the packs' entries and the Scheduled list.

import { type RefObject, useCallback, useMemo, useSyncExternalStore } from 'react';
import { api } from '../core/apiTable';
import { useConfirm } from '../core/confirm';
import type { AgentScreen } from '../agent';
import type { MenuAction } from '../conversation/chrome/menus';
import type { useChatTools } from '../conversation/chrome/useChatTools';
import { syncSidebarNote } from '../conversation/firstRun/syncNote';
import type { useLayout } from '../conversation/frame/useLayout';
import type { useNotices } from '../conversation/notices/useNotices';
import type { useChatOps } from '../conversation/screen/useChatOps';
import type { MainDataApi } from '../conversation/screen/useMainData';
import { Sidebar, type SidebarProps } from '../conversation/sidebar';
import type { ScheduleEntry } from '../conversation/sidebar/Sidebar';
import { useSidebarActions } from '../conversation/sidebar/useSidebarActions';
import type { Task } from '../conversation/types';
import type { PacksHost } from '../packs';
import { subscribeUpdateReady, updateReady } from '../update/readyFlag';
import { type MainSlots, bellFeedOf } from './mainScreenParts';

export interface ScreenSidebarProps {
  main: MainDataApi;
  ops: ReturnType<typeof useChatOps>;
  frame: ReturnType<typeof useLayout>;
  searchRef: RefObject<HTMLInputElement | null>;
  notices: ReturnType<typeof useNotices>;
  memorySkills: { openMemory: () => void; openSkills: () => void };
  runMenu: (a: MenuAction) => void;
  openSettings: (tab?: unknown) => void;
  shareChat: () => void;
  agent: AgentScreen;
  openFiles: ReturnType<typeof useChatTools>['openFiles'];
  slots?: MainSlots;
  packsHost: PacksHost;
  openFilms: () => void;
  openProjectPage: NonNullable<SidebarProps['actions']['openProjectPage']>;
  openPlace: SidebarProps['actions']['openPlace'];
  openWorkspace: () => void;
}

export function ScreenSidebar(props: ScreenSidebarProps) {
  const { main, ops, frame, searchRef, notices, memorySkills, runMenu, openSettings, shareChat, agent, openFiles, slots, packsHost } = props;
  const { openFilms, openProjectPage, openPlace, openWorkspace } = props;
  const { data } = main;
  const openId = data.conversation?.id ?? null;
  const confirm = useConfirm();
  // The bell's panel marks read what it shows; opening it asks nothing else of the screen.
  const bellOpened = useCallback(() => {}, []);
  const sidebarChatActions = useSidebarActions(main, ops, confirm, { openBell: bellOpened, openSettings, shareChat });
  // A task opened from the list also shows its details in the workspace.
  const openTaskDetails = agent.openTask;
  const sidebarActions = useMemo(
    () => ({
      ...sidebarChatActions,
      openTask: (task: Task) => {
        sidebarChatActions.openTask(task);
        openTaskDetails(String(task.id));
        openWorkspace();
      },
    }),
    [sidebarChatActions, openTaskDetails, openWorkspace],
  );
  const bellFeed = bellFeedOf({ main, notices, memorySkills, thumb: slots?.bellThumb ?? packsHost.thumb });
  const syncNote = syncSidebarNote(data.syncStatus);
  const isUpdateReady = useSyncExternalStore(subscribeUpdateReady, updateReady);
  const bellCount =
    data.dashboard.pending_approvals.length + data.dashboard.memory_candidates.length + data.dashboard.skill_candidates.length + notices.unread;
  return (
    <Sidebar
      collapsed={frame.sidebarCollapsed}
      onToggle={frame.onToggleSidebar}
      searchRef={searchRef}
      projects={data.projects ?? []}
      activeProjectId={data.activeProjectId}
      conversations={data.conversations}
      everyday={data.everyday}
      archived={data.archived}
      openId={openId}
      listFailed={data.listFailed}
      tasks={data.dashboard.tasks}
      taskTotal={data.dashboard.task_total}
      bellCount={bellCount}
      actions={{
        ...sidebarActions,
        runMenu,
        openSkills: memorySkills.openSkills,
        openFilms,
        openProjectPage,
        openPlace,
      }}
      onAllFiles={openFiles}
      user={data.user as { display_name?: string; email?: string } | null}
      updateReady={isUpdateReady}
      bell={bellFeed}
      packEntries={slots?.packEntries ?? packsHost.entries}
      syncNote={syncNote}
      onSyncRetry={() => void api.syncRetry().then(() => main.fullLoad(), () => {})}
      schedules={data.schedules as ScheduleEntry[]}
      scheduleList={agent.scheduleList}
      scheduledAsk={agent.scheduledAsk}
    />
  );
}
