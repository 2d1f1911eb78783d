// The main screen's data: the full load, the open chat and its rows, opening and starting chats,
// and attaching files. Every switch of project or chat advances the rows' generation; work that
// started in an older generation drops its results.

import { useCallback, useEffect, useRef } from 'react';
import { api } from '../../core/apiTable';
import { errorText, leavePrivateChat } from '../../core/api';
import { setPrivateUsage } from '../../core/usage';
import { type ChatRows, type RowEffect, type RowEvent, initialRows, replyOnScreen, stepRows } from './chatRows';
import { liveReply } from '../messages/liveReply';
import { type MainData, initialData, markSeen, rememberConversation, rememberProject, storedConversationId } from './mainData';
import { useRefState } from './refState';
import { emptyOrNewChat, restoreConversation } from './restore';
import { type ChatFile, type ChatMessage, type Conversation, type Dashboard, type MainContext, type Project, list } from '../types';
import { NO_CHAT_FOR_FILES, uploadAll, withFileFirst } from './uploads';

const LOAD_FAILED = "Some data didn't load. Retrying…";
const NOTICE_MS = 4000;

function dashboardOf(v: unknown): Dashboard {
  const d = (v && typeof v === 'object' ? v : {}) as Partial<Dashboard>;
  return {
    tasks: list(d.tasks),
    pending_approvals: list(d.pending_approvals),
    memory_candidates: list(d.memory_candidates),
    skill_candidates: list(d.skill_candidates),
    task_total: typeof d.task_total === 'number' ? d.task_total : 0,
  };
}

const restoreOps = {
  messages: (id: string) => api.messages<ChatMessage[]>(id).then(list<ChatMessage>),
  conversations: (projectId: string) => api.conversations<Conversation[]>(projectId).then(list<Conversation>),
  rename: (id: string, title: string) => api.renameConversation(id, title),
  create: (projectId: string) => api.createConversation<Conversation>({ project_id: projectId, title: 'New conversation' }),
};

export interface MainDataHandlers {
  /** Carries out what the rows machine asks for that the data layer does not own. */
  effect(effect: RowEffect): void;
  focusComposer(): void;
}

export function useMainData(handlers: MainDataHandlers) {
  const [data, dataRef, setData] = useRefState<MainData>(initialData);
  const [rows, rowsRef, setRows] = useRefState<ChatRows>(() => initialRows());
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;
  const loadToken = useRef<{ g: number } | null>(null);
  const needsRestore = useRef(true);
  const reloadSeq = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const update = useCallback((patch: Partial<MainData>) => setData((d) => ({ ...d, ...patch })), [setData]);

  // Nothing about a private chat may leave the page as usage, so the queue follows the open chat.
  const privateOpen = data.conversation?.is_private === true;
  useEffect(() => setPrivateUsage(privateOpen), [privateOpen]);

  const later = useCallback((ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
  }, []);
  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      liveReply.set(null, '');
    };
  }, []);

  const dispatch = useCallback(
    (ev: RowEvent) => {
      const step = stepRows(rowsRef.current, ev);
      // A delta of the streaming text wakes the streaming row alone: the screen keeps its rows.
      if (step.textOnly) rowsRef.current = step.state;
      else setRows(step.state);
      const r = step.state.reply;
      liveReply.set(r && replyOnScreen(step.state) ? r.streamingId : null, r?.text ?? '');
      for (const e of step.effects) handlersRef.current.effect(e);
    },
    [rowsRef, setRows],
  );

  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showNotice = useCallback(
    (notice: string, ms: number = NOTICE_MS) => {
      if (noticeTimer.current) clearTimeout(noticeTimer.current);
      update({ notice });
      noticeTimer.current = setTimeout(() => update({ notice: '' }), ms);
    },
    [update],
  );
  useEffect(() => () => void (noticeTimer.current && clearTimeout(noticeTimer.current)), []);

  const generation = useCallback(() => rowsRef.current.generation, [rowsRef]);

  /** Shows a chat: new rows generation, remembered per project, its files and attachments cleared. */
  const select = useCallback(
    (conversation: Conversation | null) => {
      // Leaving a chat counts as having seen it up to now, so its own replies do not read as news.
      const leaving = dataRef.current.conversation;
      if (leaving && leaving.id !== conversation?.id) markSeen(leaving);
      dispatch({ type: 'open', conversationId: conversation?.id ?? null });
      if (conversation) {
        rememberConversation(conversation);
        markSeen(conversation);
      }
      update({ conversation, files: [], attachmentIds: [] });
    },
    [dataRef, dispatch, update],
  );

  const applyMessages = useCallback(
    async (conversationId: string) => {
      const seq = ++reloadSeq.current;
      const messages = list<ChatMessage>(await api.messages(conversationId));
      // Only the newest reload counts, and only while its chat is still open.
      if (seq !== reloadSeq.current) return;
      dispatch({ type: 'loaded', conversationId, messages });
    },
    [dispatch],
  );

  const reloadMessages = useCallback(
    (conversationId: string) => {
      applyMessages(conversationId).catch(() => {});
    },
    [applyMessages],
  );

  const fullLoad = useCallback(async (): Promise<void> => {
    // One load at a time per generation; a switch starts a new one at once.
    if (loadToken.current?.g === generation()) return;
    let g = generation();
    const token = { g };
    loadToken.current = token;
    const stale = () => g !== generation();
    try {
      const d = dataRef.current;
      const contextOf = (projectId: string | null) => api.context<MainContext>(projectId);
      const [context, providers, dashboard, schedules] = await Promise.all([
        // A remembered project that was deleted elsewhere falls back to the default one.
        contextOf(d.activeProjectId).catch((err: unknown) => {
          if (d.activeProjectId && err instanceof Error && /^404\b/.test(err.message)) return contextOf(null);
          throw err;
        }),
        api.providers(),
        api.dashboard(d.activeProjectId),
        api.schedules().catch(() => null),
      ]);
      if (stale()) return;
      update({ context, providers: list(providers), dashboard: dashboardOf(dashboard), ...(schedules ? { schedules: list(schedules) } : {}) });
      api.aiStatus<{ mode?: unknown }>().then(
        (s) => update({ aiMode: typeof s?.mode === 'string' ? s.mode : null }),
        () => {},
      );
      const projectId = context.project.id;
      if (projectId !== dataRef.current.activeProjectId) {
        rememberProject(projectId);
        update({ activeProjectId: projectId });
      }
      if (needsRestore.current) {
        const chosen = await restoreConversation(restoreOps, projectId, storedConversationId(projectId), context.conversation);
        if (stale()) return;
        needsRestore.current = false;
        select(chosen);
      } else if (!dataRef.current.conversation) {
        select(context.conversation);
      }
      g = token.g = generation();
      const open = dataRef.current.conversation ?? context.conversation;
      const seq = ++reloadSeq.current;
      const [messages, files, conversations] = await Promise.all([
        api.messages(open.id).then(list<ChatMessage>),
        api.files(open.id).then(list<ChatFile>),
        api.conversations(projectId).then(list<Conversation>, () => null),
      ]);
      if (stale()) return;
      if (seq === reloadSeq.current) dispatch({ type: 'loaded', conversationId: open.id, messages });
      const current = dataRef.current.conversation;
      const fresh = conversations?.find((c) => c.id === current?.id);
      update({
        files,
        conversations: conversations ?? dataRef.current.conversations,
        listFailed: conversations === null,
        // The picker's choice is the page's until the next send stores it: a load must not undo it.
        conversation: fresh ? { ...current, ...fresh, model_choice: current?.model_choice ?? fresh.model_choice } : current,
        error: '',
        loadedOnce: true,
      });
      let projects = dataRef.current.projects;
      if (!projects) {
        projects = await api.projects().then(list<Project>, () => []);
        if (stale()) return;
        update({ projects });
      }
      const general = projects.find((p) => p.is_general) ?? (context.project.is_general ? context.project : undefined);
      const everyday =
        general && general.id !== projectId
          ? await api.conversations(general.id).then(list<Conversation>, () => [])
          : conversations ?? dataRef.current.conversations;
      const archived = await api.archivedConversations().then(list<Conversation>, () => []);
      if (stale()) return;
      update({ everyday, archived });
    } catch (err) {
      if (!stale()) update({ error: errorText(err, LOAD_FAILED) });
    } finally {
      if (loadToken.current === token) loadToken.current = null;
    }
  }, [dataRef, dispatch, generation, select, update]);

  /** Leaves a private chat for another one: it is deleted on the backend. */
  const leavePrivate = useCallback((next: Conversation | null) => {
    const open = dataRef.current.conversation;
    if (open?.is_private && open.id !== next?.id) api.deleteConversation(open.id).catch(() => {});
  }, [dataRef]);

  const openConversation = useCallback(
    async (conversation: Conversation) => {
      const d = dataRef.current;
      if (conversation.project_id && conversation.project_id !== d.activeProjectId) {
        rememberProject(conversation.project_id);
        update({ activeProjectId: conversation.project_id });
      }
      leavePrivate(conversation);
      select(conversation);
      const g = generation();
      try {
        const [messages, files] = await Promise.all([api.messages(conversation.id).then(list<ChatMessage>), api.files(conversation.id).then(list<ChatFile>)]);
        if (g !== generation()) return;
        reloadSeq.current += 1;
        dispatch({ type: 'loaded', conversationId: conversation.id, messages });
        update({ files });
        await fullLoad();
      } catch (err) {
        if (g === generation()) update({ error: errorText(err, 'Could not load that conversation') });
      }
    },
    [dataRef, dispatch, fullLoad, generation, leavePrivate, select, update],
  );

  const openConversationById = useCallback(
    async (id: string) => {
      try {
        await openConversation(await api.getConversation<Conversation>(id));
      } catch (err) {
        update({ error: errorText(err, 'Could not load that conversation') });
      }
    },
    [openConversation, update],
  );

  const newChat = useCallback(
    async (options: { projectId?: string; private?: boolean } = {}) => {
      const d = dataRef.current;
      if (!d.context) return;
      const target = options.projectId ?? d.context.project.id;
      const open = d.conversation;
      const isPrivate = options.private === true;
      const r = rowsRef.current;
      if (!isPrivate && open && !open.is_private && r.messages.length === 0 && r.reply === null && open.project_id === target) {
        handlersRef.current.focusComposer();
        return;
      }
      try {
        const created = isPrivate
          ? await api.createConversation<Conversation>({ project_id: target, title: 'New conversation', private: true })
          : await emptyOrNewChat(restoreOps, target);
        if (target !== dataRef.current.activeProjectId) {
          await openConversation(created);
          return;
        }
        leavePrivate(created);
        select(created);
        const listed = dataRef.current.conversations;
        const conversations = created.is_private || listed.some((c) => c.id === created.id) ? listed : [created, ...listed];
        update({ conversations, error: '' });
        handlersRef.current.focusComposer();
      } catch (err) {
        update({ error: errorText(err, 'Could not start a new chat') });
      }
    },
    [dataRef, leavePrivate, openConversation, rowsRef, select, update],
  );

  /** Closes the open chat; the next full load opens the project's default one. */
  const closeChat = useCallback(() => select(null), [select]);

  const selectProject = useCallback(
    (projectId: string) => {
      leavePrivate(null);
      rememberProject(projectId);
      needsRestore.current = true;
      select(null);
      update({ activeProjectId: projectId, conversations: [], listFailed: false });
      void fullLoad();
    },
    [fullLoad, leavePrivate, select, update],
  );

  const attachFiles = useCallback(
    async (files: readonly File[]) => {
      const open = dataRef.current.conversation;
      if (!open) {
        update({ error: NO_CHAT_FOR_FILES });
        return;
      }
      const g = generation();
      const errors = await uploadAll(files, {
        upload: (file, onProgress) => api.uploadFile(open.id, file, onProgress) as Promise<ChatFile>,
        progress: (uploadLine) => update({ uploadLine }),
        added: (file) => {
          if (g !== generation()) return;
          const d = dataRef.current;
          update({ files: withFileFirst(d.files, file), attachmentIds: [...d.attachmentIds.filter((id) => id !== file.id), file.id] });
        },
      });
      if (errors.length) update({ error: errors.join(' ') });
    },
    [dataRef, generation, update],
  );

  // A private chat goes when the window really closes; hiding or minimising the window keeps it.
  useEffect(() => {
    const onPageHide = () => {
      const open = dataRef.current.conversation;
      if (open?.is_private) leavePrivateChat(open.id);
    };
    window.addEventListener('pagehide', onPageHide);
    return () => window.removeEventListener('pagehide', onPageHide);
  }, [dataRef]);

  return {
    data,
    dataRef,
    rows,
    rowsRef,
    update,
    dispatch,
    later,
    showNotice,
    fullLoad,
    reloadMessages,
    openConversation,
    openConversationById,
    newChat,
    selectProject,
    closeChat,
    attachFiles,
  };
}

export type MainDataApi = ReturnType<typeof useMainData>;
