// Pieces around the open chat that the main screen places: the context meter beside the composer
// with its "Summarize now", the divider where earlier messages were summarized, the files browser,
// and the chat's working item that locks the Chat/Agent switch.

import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { api } from '../../core/apiTable';
import { ContextMeter, SummaryDivider, type ContextInfo } from '../../core/helpers';
import { FilesBrowser, type BrowserProject } from '../composer';
import { type ChatFile, type ChatMessage, list } from '../types';
import type { useChatOps } from '../screen/useChatOps';
import type { MainDataApi } from '../screen/useMainData';
import { useWorkingItem } from './useWorkingItem';
import { VIEW_FILE_EVENT } from '../messages/viewFile';

export const OPEN_FILES_EVENT = 'korvi-open-files';

/** The backend's context record as the meter reads it; null when it has no usable percent. */
export function readMeter(raw: unknown): ContextInfo | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  const percent = Number(r.percent);
  if (typeof r.percent !== 'number' || !Number.isFinite(percent)) return null;
  return {
    percent: Math.min(100, Math.max(0, percent)),
    summarized: r.summarized === true,
    compactions: typeof r.compactions === 'number' ? r.compactions : 0,
    summary: typeof r.summary === 'string' ? r.summary : null,
    summary_through_message_id: r.summary_through_message_id,
  };
}

/** Where the summary divider goes when the message it runs through is not loaded: above the list. */
export const SUMMARY_AT_TOP = '';

/** The loaded message the summary divider follows, `SUMMARY_AT_TOP`, or null without a summary. */
export function summaryAfterId(meter: ContextInfo | null, messages: readonly ChatMessage[]): string | null {
  if (!meter?.summarized || !meter.summary?.trim()) return null;
  const through = meter.summary_through_message_id;
  if (typeof through !== 'string' || !through) return null;
  return messages.some((m) => m.id === through) ? through : SUMMARY_AT_TOP;
}

export interface ChatToolsInputs {
  main: MainDataApi;
  ops: ReturnType<typeof useChatOps>;
  replying: boolean;
}

export function useChatTools({ main, ops, replying }: ChatToolsInputs) {
  const { data, rows, dataRef, update } = main;
  const openId = data.conversation?.id ?? null;

  // ---- context meter and summary ----
  const [compacting, setCompacting] = useState(false);
  const meter = readMeter(data.contextInfo);
  const summarize = useCallback(async () => {
    setCompacting(true);
    try {
      await ops.compact();
    } finally {
      setCompacting(false);
    }
  }, [ops]);
  const contextMeter = <ContextMeter meter={meter} busy={compacting} onSummarize={() => void summarize()} />;
  const afterId = summaryAfterId(meter, rows.messages);
  const summary = afterId !== null && meter?.summary ? { afterId, node: <SummaryDivider key="summary-divider" summary={meter.summary} /> } : null;

  // ---- files browser ----
  // Opened for all projects (null) or for one project.
  const [filesFor, setFilesFor] = useState<{ project: BrowserProject | null } | null>(null);
  const openFiles = useCallback((project?: BrowserProject | null) => setFilesFor({ project: project ?? null }), []);
  // A file deleted or moved elsewhere leaves the open chat's list, and is no longer sent with the next message.
  const refreshChatFiles = useCallback(async () => {
    const open = dataRef.current.conversation;
    if (!open) return;
    let files: ChatFile[];
    try {
      files = list<ChatFile>(await api.files(open.id));
    } catch {
      return;
    }
    const d = dataRef.current;
    if (d.conversation?.id !== open.id) return;
    const kept = new Set(files.map((f) => f.id));
    update({ files, attachmentIds: d.attachmentIds.filter((id) => kept.has(id)) });
  }, [dataRef, update]);
  useEffect(() => {
    const onOpen = () => openFiles(null);
    window.addEventListener(OPEN_FILES_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_FILES_EVENT, onOpen);
  }, [openFiles]);
  const filesBrowser: ReactNode = filesFor && (
    <FilesBrowser
      project={filesFor.project}
      projects={data.projects ?? []}
      onClose={() => setFilesFor(null)}
      onView={(file) => window.dispatchEvent(new CustomEvent(VIEW_FILE_EVENT, { detail: file }))}
      onChanged={() => void refreshChatFiles()}
    />
  );

  // ---- the chat's working item ----
  const working = useWorkingItem(openId, 2 * rows.messages.length + (replying ? 1 : 0));

  return { contextMeter, summary, openFiles, filesBrowser, filesOpen: filesFor !== null, working };
}
