// The send path: a typed, handed-over or retried text becomes a chat stream whose events drive the
// rows machine. Interjections while a reply runs, the stop button and the queue of texts that must
// wait for the reply's end live here too.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText, isNetworkError } from '../../core/api';
import { latestThrottle } from '../../core/helpers';
import { readStorage } from '../../core/stores';
import { ChatStreamError, type ChatRequest, postVoiceEvent, streamChat } from '../../core/streams';
import type { ReplySpeech, VoiceSendFields } from '../../core/voice';
import type { RowEffect } from './chatRows';
import { markAgentExplained } from '../composer';
import { clearKeySetupLater } from './mainData';
import { planSend } from './sendPlan';
import { type ChatMessage, type Conversation, list } from '../types';
import type { MainDataApi } from './useMainData';

export const CHOICE_NOT_SAVED = "That choice couldn't be saved, so nothing was sent. Try sending again.";
const ARCHIVED_BACK = "This chat was archived. It's back in your chats now.";
const STOPPED = 'Stopped.';
const STOPPING = "Stopping. I'll tell you what got done.";
const STOP_NOTICE_MS = 5000;

export interface SendOptions {
  /** The page handed the text over (an event, a queued interjection, a research choice, read-all). */
  page?: boolean;
  retry?: boolean;
  readAll?: boolean;
  /** A research choice: "thorough" starts a research run, "quick" answers briefly. */
  effort?: 'thorough' | 'quick';
  /** "Try again" of an unfinished reply, which goes once the new text starts. */
  replaces?: string;
  /** A spoken turn (or a text from the ignored list) and what goes with it. */
  voice?: VoiceSendFields;
}

export interface ComposerLink {
  draft(): string;
  setDraft(text: string): void;
  focus(): void;
  /** Resolves false when the chat's pending choices could not be saved. */
  choicesSettled?: () => Promise<boolean>;
  /** A private chat's plus-menu choices, held only in the page; null when there are none. */
  privateChoices?: () => object | null;
  /** The speech of the reply about to start, when it will be spoken. */
  speech?: () => ReplySpeech | null;
  /** The assistant started using its browser for this reply. */
  browserStarted?: () => void;
  /** Offers the ended reply's unused instructions to whoever holds texts for its end; true when taken. */
  leftovers?: (texts: string[]) => boolean;
  /** The first look at every text sent (a walk-through steered by what the user says); true: it is taken, nothing is sent. */
  intercept?: (t: { text: string; retry: boolean; attached: boolean; replying: boolean }) => boolean;
}

function turnId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(18));
  return Array.from(bytes, (b) => 'abcdefghijklmnopqrstuvwxyz0123456789'[b % 36]).join('');
}

const EFFORTS = new Set(['quick', 'thorough']);
const choice = (v: unknown) => (typeof v === 'string' && v ? v : 'auto');

function requestFor(conv: Conversation, message: string, fileIds: string[], opts: SendOptions): ChatRequest {
  const storedEffort = readStorage(`korvi-effort-${conv.id}`);
  const effort = opts.effort ?? (storedEffort && EFFORTS.has(storedEffort) ? storedEffort : undefined);
  const model = readStorage(`korvi-named-model:${conv.id}`);
  return {
    conversation_id: conv.id,
    message,
    provider: choice(conv.model_choice?.provider),
    level: choice(conv.model_choice?.level),
    ...(model ? { model } : {}),
    reasoning: 'auto',
    max_output_tokens: 1600,
    mode: 'standard',
    file_ids: fileIds,
    ...(opts.readAll ? { read_all: true as const } : {}),
    spoken: false,
    voice_input: opts.page === true && opts.retry !== true && opts.voice?.fromIgnored !== true,
    voice_turn: opts.voice?.turn ?? null,
    ...(opts.voice?.fromIgnored ? { from_ignored: true as const } : {}),
    ...(opts.voice?.mergeLast && !conv.is_private ? { merge_last: true as const } : {}),
    tone: opts.voice?.tone ?? null,
    retry: opts.retry === true,
    turn_id: opts.voice?.turnId ?? turnId(),
    ...(effort ? { effort } : {}),
    ...(opts.effort === 'thorough' ? { research_ok: true as const } : {}),
  };
}

function failureOf(err: unknown): { message: string; retryable: boolean; kind?: string } {
  if (err instanceof ChatStreamError) return { message: err.message, retryable: err.retryable, kind: err.kind };
  if (isNetworkError(err)) return { message: errorText(err), retryable: true };
  const message = err instanceof Error ? err.message : String(err);
  return { message, retryable: !/^4\d\d\b/.test(message) };
}

export function useSend(main: MainDataApi, composer: ComposerLink) {
  const settingUp = useRef(false);
  const abort = useRef<AbortController | null>(null);
  const queue = useRef<string[]>([]);
  const delivering = useRef(false);
  // An agent turn being answered keeps the mode switch locked.
  const [agentTurn, setAgentTurn] = useState(false);
  const toolActive = useRef(false);
  const currentTurn = useRef('');
  const composerRef = useRef(composer);
  composerRef.current = composer;
  const sendRef = useRef<(text?: string, opts?: SendOptions) => Promise<void>>(async () => {});
  // Enter pressed while the open chat is still loading goes out once it has loaded. Every change of
  // the screen's data is looked at, not only a flip of "loaded": the chat can go away and come back
  // between two renders (a new chat being made), and such a send must not wait for the next flip.
  const waitingForChat = useRef(false);
  const { data: shownData, dataRef: latestData } = main;
  useEffect(() => {
    const d = latestData.current;
    if (!waitingForChat.current || d.context === null || d.conversation === null) return;
    waitingForChat.current = false;
    void sendRef.current();
  }, [shownData, latestData]);

  const { dataRef, rowsRef, update, dispatch, later, showNotice, fullLoad, reloadMessages } = main;

  /** Texts that had to wait go out together once no reply runs and nothing is being delivered. */
  const flushQueue = useCallback(() => {
    if (rowsRef.current.reply !== null || delivering.current || queue.current.length === 0) return;
    const text = queue.current.join('\n');
    queue.current = [];
    void sendRef.current(text, { page: true });
  }, [rowsRef]);

  const interject = useCallback(
    async (text: string) => {
      const conv = dataRef.current.conversation;
      if (!conv) return;
      delivering.current = true;
      try {
        const reply = (await api.interject(conv.id, text, 'instruction', currentTurn.current || undefined)) as { accepted?: unknown } | null;
        if (reply?.accepted === false) queue.current.push(text);
      } catch {
        queue.current.push(text);
      } finally {
        delivering.current = false;
        flushQueue();
      }
    },
    [dataRef, flushQueue],
  );

  /** The chat's new title, once the backend has named it after the first message. */
  const takeTitle = useCallback(
    (id: string) => {
      api.getConversation<Conversation>(id).then(
        (c) => {
          if (typeof c?.title !== 'string') return;
          const d = dataRef.current;
          const retitle = (list: Conversation[]) => list.map((x) => (x.id === id ? { ...x, title: c.title } : x));
          update({
            conversation: d.conversation?.id === id ? { ...d.conversation, title: c.title } : d.conversation,
            conversations: retitle(d.conversations),
            everyday: retitle(d.everyday),
          });
        },
        () => {},
      );
    },
    [dataRef, update],
  );


  const send = useCallback(
    async (given?: string, opts: SendOptions = {}) => {
      const d = dataRef.current;
      const r = rowsRef.current;
      const attachments = d.files.filter((f) => d.attachmentIds.includes(f.id));
      const offered = (given ?? composerRef.current.draft()).trim();
      const taken = composerRef.current.intercept?.({ text: offered, retry: opts.retry === true, attached: attachments.length > 0, replying: r.reply !== null });
      if (taken) {
        // A spoken hold-to-talk turn sits in the composer too.
        if (given === undefined || composerRef.current.draft().trim() === offered) composerRef.current.setDraft('');
        return;
      }
      const plan = planSend({
        text: given ?? composerRef.current.draft(),
        typed: given === undefined && !opts.page,
        retry: opts.retry === true,
        replyRunning: r.reply !== null,
        settingUp: settingUp.current,
        attachments,
        hasChat: d.context !== null && d.conversation !== null,
      });
      if (plan.kind === 'ignore') return;
      if (plan.kind === 'wait') {
        waitingForChat.current = true;
        return;
      }
      if (plan.kind === 'error') return update({ error: plan.text });
      if (plan.kind === 'drop') {
        if (!d.conversation?.is_private) postVoiceEvent('send_dropped', {});
        return;
      }
      if (plan.kind === 'interject') {
        if (plan.clearDraft) composerRef.current.setDraft('');
        return interject(plan.text);
      }
      const conv = d.conversation as Conversation;
      const settled = composerRef.current.choicesSettled;
      if (!conv.is_private && settled) {
        settingUp.current = true;
        const ok = await settled().catch(() => false);
        settingUp.current = false;
        if (!ok) return update({ error: CHOICE_NOT_SAVED });
        if (dataRef.current.conversation?.id !== conv.id) return;
      }
      if ((conv.mode ?? conv.agent_mode) === 'agent' && !conv.is_private) {
        setAgentTurn(true);
        markAgentExplained();
      }
      if (conv.archived_at) {
        const back = { ...conv, archived_at: null };
        update({ conversation: back, archived: dataRef.current.archived.filter((c) => c.id !== conv.id) });
        showNotice(ARCHIVED_BACK, 5000);
      }

      const at = Date.now();
      const fileIds = attachments.map((f) => f.id);
      const keepDraft = opts.effort !== undefined || opts.replaces !== undefined;
      const firstMessage = r.messages.length === 0 && !conv.message_count;
      dispatch({
        type: 'start',
        at,
        conversationId: conv.id,
        text: plan.message,
        attachmentIds: fileIds,
        userRow: !keepDraft,
        replaces: opts.replaces ?? null,
      });
      if (!keepDraft) composerRef.current.setDraft('');
      update({ error: '' });
      const controller = new AbortController();
      abort.current = controller;
      const speech = composerRef.current.speech?.() ?? null;
      const plus = conv.is_private ? (composerRef.current.privateChoices?.() ?? null) : null;
      const body = { ...requestFor(conv, plan.message, fileIds, opts), ...(plus ? { plus } : {}), spoken: speech !== null };
      currentTurn.current = body.turn_id;
      let received = '';
      const text = latestThrottle((t: string) => dispatch({ type: 'text', text: t }), 50);
      try {
        const message = await streamChat<ChatMessage>(
          body,
          {
            onText: (piece) => {
              received += piece;
              text.push(received);
              speech?.text(piece);
            },
            onHolding: (line) => {
              dispatch({ type: 'holding', text: line });
              speech?.holding(line);
            },
            onPartEnd: () => speech?.partEnd(),
            onRetrying: (detail) => dispatch({ type: 'retrying', detail }),
            onCard: (card) => dispatch({ type: 'card', card }),
            onBrowser: () => composerRef.current.browserStarted?.(),
            onToolActive: (on) => {
              toolActive.current = on;
            },
          },
          { signal: controller.signal, onResearchStep: (step) => dispatch({ type: 'step', step, at }) },
        );
        text.flush();
        speech?.end('done');
        dispatch({ type: 'done', message });
        const p = dataRef.current.personalization;
        if (!conv.is_private && p?.memory_enabled !== false) later(6000, () => reloadMessages(conv.id));
        if (!conv.is_private && p && p.review_team !== 'off') later(900, () => reloadMessages(conv.id));
        if (firstMessage) later(2500, () => takeTitle(conv.id));
        update({ attachmentIds: [] });
        void fullLoad();
      } catch (err) {
        text.flush();
        speech?.end(controller.signal.aborted ? 'aborted' : 'failed');
        if (controller.signal.aborted) dispatch({ type: 'stopped', at: Date.now() });
        else dispatch({ type: 'failed', at: Date.now(), ...failureOf(err) });
      } finally {
        text.cancel();
        abort.current = null;
        setAgentTurn(false);
        toolActive.current = false;
        composerRef.current.focus();
        flushQueue();
      }
    },
    [dataRef, rowsRef, update, dispatch, later, showNotice, fullLoad, reloadMessages, interject, flushQueue, takeTitle],
  );
  sendRef.current = send;

  const stop = useCallback(() => {
    const conv = dataRef.current.conversation;
    // A step that is running finishes first, so the user is told the stop is still under way.
    const working = toolActive.current;
    const running = abort.current !== null;
    abort.current?.abort();
    if (!conv) return;
    if (running) showNotice(working ? STOPPING : STOPPED, STOP_NOTICE_MS);
    if (!conv.is_private) postVoiceEvent('interject', { kind: 'stop', how: 'button' });
    api.interject(conv.id, 'stop', 'stop').catch(() => {});
  }, [dataRef, showNotice]);

  const onEffect = useCallback(
    (e: RowEffect) => {
      switch (e.type) {
        case 'reload':
          later(e.delayMs, () => reloadMessages(e.conversationId));
          break;
        case 'restoreDraft':
          composerRef.current.setDraft(e.text);
          break;
        case 'queue':
          if (!composerRef.current.leftovers?.(e.texts)) queue.current.push(...e.texts);
          break;
        case 'tasksChanged':
          window.dispatchEvent(new Event('korvi:tasks-changed'));
          break;
        case 'consentNeeded':
          window.dispatchEvent(new Event('korvi-ai-notice-needed'));
          break;
        case 'keySetupDue':
          clearKeySetupLater();
          break;
      }
    },
    [later, reloadMessages],
  );

  /** "Try again" on a failed row: the row goes and its text is sent again. */
  const retryFailed = useCallback(
    (m: ChatMessage) => {
      if (!m.retry_text) return;
      dispatch({ type: 'remove', id: m.id });
      void send(m.retry_text, { retry: true, page: true });
    },
    [dispatch, send],
  );

  /** "Try again" of a reply that stopped early: the new reply takes its place when it starts. */
  const tryAgain = useCallback(
    (m: ChatMessage) => {
      if (m.retry_text) void send(m.retry_text, { retry: true, page: true, replaces: m.id });
    },
    [send],
  );

  /** The user's choice on a research estimate: the last user message again, with the effort. */
  const researchChoice = useCallback(
    (choice: unknown) => {
      if (rowsRef.current.reply !== null) return;
      const last = [...rowsRef.current.messages].reverse().find((m) => m.role === 'user' && !m.id.startsWith('pending-'));
      if (!last?.content) return;
      void send(last.content, { page: true, effort: choice === 'start' ? 'thorough' : 'quick' });
    },
    [rowsRef, send],
  );

  const readAll = useCallback(
    (question: unknown, ids: unknown) => {
      if (typeof question !== 'string') return;
      update({ attachmentIds: list<unknown>(ids).filter((id): id is string => typeof id === 'string') });
      void send(question, { page: true, readAll: true });
    },
    [send, update],
  );

  const replyTurnId = useCallback(() => currentTurn.current, []);

  return { send, stop, onEffect, retryFailed, tryAgain, researchChoice, readAll, agentTurn, toolActive, replyTurnId };
}
