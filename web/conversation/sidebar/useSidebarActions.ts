// The main screen's side of the sidebar: each sidebar action carried out through the screen's data
// and chat operations, with the screen's error banner and notices.

import { useMemo } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import type { ConfirmFn } from '../../core/confirm';
import { copyChat, copyResultText } from '../sharing/ChatBits';
import { deleteResultText, deleteTasksConfirm, isTaskRunning, stopAndDeleteConfirm } from '../taskTexts';
import { type ChatMessage, type Conversation, type Project, type Task, list } from '../types';
import { STILL_STOPPING, STILL_STOPPING_MS, cloudWorkIn, type useChatOps } from '../screen/useChatOps';
import type { MainDataApi } from '../screen/useMainData';
import type { SidebarActions } from './Sidebar';

const REACH_FAILED = "Couldn't reach Korvi";

interface Outcome {
  deleted: number;
  running: number;
  failed: { title: string; reason: string }[];
}

/** Deletes tasks: one through its own call, several in one call; running ones are counted apart. */
export async function deleteTaskList(tasks: readonly Task[], stop: boolean): Promise<Outcome> {
  const title = (t: Task) => String(t.title ?? '');
  if (tasks.length === 1) {
    try {
      await api.deleteTask(tasks[0].id, stop || undefined);
      return { deleted: 1, running: 0, failed: [] };
    } catch (err) {
      const reason = errorText(err, REACH_FAILED);
      if (reason.startsWith('running:')) return { deleted: 0, running: 1, failed: [] };
      return { deleted: 0, running: 0, failed: [{ title: title(tasks[0]), reason }] };
    }
  }
  try {
    const r = await api.bulkDeleteTasks<{ deleted?: number; skipped_running?: number; failed?: unknown }>(
      tasks.map((t) => t.id),
      stop,
    );
    return { deleted: r?.deleted ?? 0, running: r?.skipped_running ?? 0, failed: list(r?.failed) };
  } catch (err) {
    const reason = errorText(err, REACH_FAILED);
    return { deleted: 0, running: 0, failed: tasks.map((t) => ({ title: title(t), reason })) };
  }
}

export function useSidebarActions(
  main: MainDataApi,
  ops: ReturnType<typeof useChatOps>,
  confirm: ConfirmFn,
  extra: { openBell(): void; openSettings?(): void; shareChat?(c: Conversation): void },
): SidebarActions {
  const { dataRef, update, fullLoad, showNotice, openConversation, openConversationById, newChat, selectProject } = main;
  const { openBell, openSettings, shareChat } = extra;
  return useMemo<SidebarActions>(() => {
    const report = (o: Outcome) => {
      const r = deleteResultText({ deleted: o.deleted, failed: o.failed.filter((f) => f.reason !== 'still running') });
      if (r.tone === 'error') update({ error: r.text });
      else if (o.deleted > 0) showNotice(r.text);
    };
    return {
      open: (c: Conversation) => void openConversation(c),
      openById: (id: string) => void openConversationById(id),
      newChat: (projectId?: string) => void newChat(projectId ? { projectId } : {}),
      selectProject,
      async createProject(name: string, copySkillsFrom: string | null) {
        try {
          const p = await api.createProject<Project>({ name, copy_skills_from: copySkillsFrom });
          update({ projects: [p, ...(dataRef.current.projects ?? [])] });
          selectProject(p.id);
        } catch (err) {
          update({ error: errorText(err, 'Could not create that project') });
        }
      },
      async deleteProject(p: Project) {
        const d = dataRef.current;
        const chats = [...d.conversations, ...d.everyday].filter((c) => c.project_id === p.id).map((c) => c.id);
        const stopping = d.aiMode === 'cloud' ? cloudWorkIn(chats) : Promise.resolve(false);
        try {
          await api.deleteProject(p.id);
        } catch (err) {
          update({ error: errorText(err, 'Could not delete that project') });
          return;
        }
        const projects = (dataRef.current.projects ?? []).filter((x) => x.id !== p.id);
        update({ projects });
        if (await stopping) showNotice(`Deleted “${p.name ?? ''}”. ${STILL_STOPPING}`, STILL_STOPPING_MS);
        else showNotice(`Deleted “${p.name ?? ''}”.`);
        const general = projects.find((x) => x.is_general);
        if (dataRef.current.activeProjectId === p.id && general) selectProject(general.id);
        else void fullLoad();
      },
      rename: (id: string, title: string) => void ops.rename(id, title),
      move: (id: string, projectId: string) => void ops.move(id, projectId),
      archive: (ids: string[], archived: boolean) => ops.archive(ids, archived),
      remove: (ids: string[]) => void ops.remove(ids),
      reload: () => void fullLoad(),
      search: (text: string, signal?: AbortSignal) => api.searchChats(text, null, signal),
      fetchAllTasks: () => api.tasks(200, dataRef.current.activeProjectId).then(list<Task>),
      openTask(task: Task) {
        const open = dataRef.current.conversation;
        if (task.conversation_id && task.conversation_id !== open?.id) void openConversationById(task.conversation_id);
      },
      async deleteTasks(tasks: Task[]) {
        if (!tasks.length || !(await confirm(deleteTasksConfirm(tasks.map((t) => String(t.title ?? '')))))) return;
        const first = await deleteTaskList(tasks, false);
        report(first);
        const running = tasks.filter((t) => isTaskRunning(t.status));
        if (first.running > 0 && running.length > 0 && (await confirm(stopAndDeleteConfirm(running.map((t) => String(t.title ?? '')))))) {
          report(await deleteTaskList(running, true));
        }
        await fullLoad();
        window.dispatchEvent(new Event('korvi:tasks-changed'));
      },
      openBell,
      openSettings,
      shareChat,
      async copyChat(c: Conversation, form: 'text' | 'markdown') {
        let messages: ChatMessage[];
        try {
          messages = list<ChatMessage>(await api.messages(c.id));
        } catch (err) {
          update({ error: errorText(err, REACH_FAILED) });
          return;
        }
        showNotice(copyResultText(await copyChat(messages, form)));
      },
    };
  }, [dataRef, update, fullLoad, showNotice, openConversation, openConversationById, newChat, selectProject, ops, confirm, openBell, openSettings, shareChat]);
}
