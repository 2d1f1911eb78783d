// The chat's chrome that the main screen places: the model picker, the rating card, copying and
// sharing the open chat, and branching.

import { Copy, MoreHorizontal, Share2 } from 'lucide-react';
import { type ReactNode, useCallback, useEffect, useMemo, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { importLinkToken, listenDeepLinks } from '../../core/bridge';
import { readStorage, removeStorage, writeStorage } from '../../core/stores';
import { track } from '../../core/usage';
import { ImportBanner } from '../sharing/ImportBanner';
import { BranchButton, BranchedFromLine, StoppedEarlyBox, copyChat, copyResultText } from '../sharing/ChatBits';
import { ReplyActions } from '../sharing/ReplyActions';
import { ShareReplyDialog } from '../sharing/ShareReplyDialog';
import { replyTime } from '../messages/rowRules';
import type { RowSlots } from '../messages';
import { type Level, type NamedModel, PROVIDERS, type ProviderKey, type Research, answeredBy, keepNamedModels, normalModelChoice, ownModelSources, ownNamedModels, routeOf, routeTooltip } from './modelNames';
import { ModelPicker } from './ModelPicker';
import { PRIVATE_CHAT_REASON, ShareDialog } from '../sharing/ShareDialog';
import { branchFailureText, canBranch, offersStoppedEarly, type CopyForm } from '../sharing/sharing';
import type { ChatMessage, Conversation } from '../types';
import type { MainDataApi } from '../screen/useMainData';
import { useRatingPrompt } from './useRatingPrompt';
import { RatingCard } from './RatingCard';
import { DESKTOP_TEXT } from '../texts';
import { PopoverMenu } from '../../core/ui';
import { MenuEntries } from './MenuEntries';
import { type MenuAction, chatActionsMenu } from './menus';
import { ReplySources } from '../replies';
import './chrome.css';

export const COPY_CHAT_EVENT = 'korvi:copy-chat';

const NAMED_KEY = 'korvi-named-model:';
const EFFORT_KEY = 'korvi-effort-';

export interface ChromeInputs {
  main: MainDataApi;
  replying: boolean;
  talking?: boolean;
  speaking?: boolean;
  tryAgain: (m: ChatMessage) => void;
}

export function useChatChrome({ main, replying, talking = false, speaking = false, tryAgain }: ChromeInputs) {
  const { data, rows, update, showNotice } = main;
  const conversation = data.conversation;
  const convId = conversation?.id ?? null;
  const privateChat = conversation?.is_private === true;

  // ---- copying and sharing ----
  const [shareFor, setShareFor] = useState<{ id: string; privateReason: string | null } | null>(null);
  const [shareReplyFor, setShareReplyFor] = useState<string | null>(null);
  const openShare = useCallback(
    (chat?: Conversation | null) => {
      const c = chat ?? main.dataRef.current.conversation;
      if (c) setShareFor({ id: c.id, privateReason: c.is_private ? PRIVATE_CHAT_REASON : null });
    },
    [main.dataRef],
  );
  const copyOpen = useCallback(
    async (form: CopyForm) => showNotice(copyResultText(await copyChat(main.rowsRef.current.messages, form))),
    [main.rowsRef, showNotice],
  );
  useEffect(() => {
    const onCopy = (e: Event) => void copyOpen((e as CustomEvent).detail === 'markdown' ? 'markdown' : 'text');
    window.addEventListener(COPY_CHAT_EVENT, onCopy);
    return () => window.removeEventListener(COPY_CHAT_EVENT, onCopy);
  }, [copyOpen]);

  // ---- branching ----
  const [branching, setBranching] = useState<string | null>(null);
  const { openConversation, openConversationById } = main;
  const branch = useCallback(
    async (m: ChatMessage) => {
      const open = main.dataRef.current.conversation;
      if (!open) return;
      setBranching(m.id);
      try {
        await openConversation(await api.branchConversation<Conversation>(open.id, m.id));
      } catch (err) {
        update({ error: branchFailureText(errorText(err)) });
      } finally {
        setBranching(null);
      }
    },
    [main.dataRef, openConversation, update],
  );

  // ---- shared chats coming in through a korvi://import link ----
  const [importToken, setImportToken] = useState<string | null>(null);
  useEffect(
    () =>
      listenDeepLinks((link) => {
        const token = importLinkToken(link);
        if (token) setImportToken(token);
      }),
    [],
  );
  const { fullLoad } = main;
  const addImported = useCallback(
    async (token: string) => {
      setImportToken(null);
      try {
        const r = (await api.importSharedChat(token)) as { conversation_id?: unknown; title?: unknown } | null;
        await fullLoad();
        if (typeof r?.conversation_id === 'string') await openConversationById(r.conversation_id);
        showNotice(`“${typeof r?.title === 'string' ? r.title : ''}” is now a new chat. Nothing you do here changes the original.`);
      } catch (err) {
        showNotice(errorText(err));
      }
    },
    [fullLoad, openConversationById, showNotice],
  );
  const importBanner = importToken && <ImportBanner onAdd={() => void addImported(importToken)} onNotNow={() => setImportToken(null)} />;

  // ---- the model picker ----
  const cloud = data.aiMode === 'cloud';
  const [namedModels, setNamedModels] = useState<Record<string, NamedModel[]>>({});
  // Outside cloud mode the named models are those of the user's own services; the sources are
  // compared as text, since every full load brings a new providers list.
  const ownSources = ownModelSources(data.providers).join(' ');
  useEffect(() => {
    if (cloud) {
      api.cloudModels().then((r) => setNamedModels(keepNamedModels(r)), () => setNamedModels({}));
      return;
    }
    let live = true;
    const sources = ownSources ? ownSources.split(' ') : [];
    void Promise.all(sources.map((s) => api.modelOptions(s).then((r) => [s, r] as const, () => [s, null] as const))).then((replies) => {
      if (live) setNamedModels(ownNamedModels(replies));
    });
    return () => {
      live = false;
    };
  }, [cloud, ownSources]);
  const [storeTick, setStoreTick] = useState(0);
  // Stored per chat; the tick re-reads storage after a choice.
  const namedModel = useMemo(() => (convId ? readStorage(NAMED_KEY + convId) : null), [convId, storeTick]); // eslint-disable-line react-hooks/exhaustive-deps
  const researchShown = cloud && !privateChat;
  const research = useMemo<Research>(() => {
    const v = readStorage(EFFORT_KEY + (convId ?? 'new'));
    return v === 'quick' || v === 'thorough' ? v : 'auto';
  }, [convId, storeTick]); // eslint-disable-line react-hooks/exhaustive-deps
  const choice = normalModelChoice(conversation?.model_choice);
  const setChoice = useCallback(
    (provider: ProviderKey, level: Level, model: string | null) => {
      const open = main.dataRef.current.conversation;
      if (!open) return;
      if (model) writeStorage(NAMED_KEY + open.id, model);
      else removeStorage(NAMED_KEY + open.id);
      setStoreTick((t) => t + 1);
      update({ conversation: { ...open, model_choice: { provider, level } } });
    },
    [main.dataRef, update],
  );
  const chooseProvider = useCallback(
    (provider: string) => {
      const known = PROVIDERS.find((p) => p.key === provider && p.key !== 'auto');
      if (known) setChoice(known.key, 'auto', null);
    },
    [setChoice],
  );
  const picker = (
    <ModelPicker
      provider={choice.provider}
      level={choice.level}
      research={
        researchShown
          ? {
              value: research,
              set: (r) => {
                writeStorage(EFFORT_KEY + (convId ?? 'new'), r);
                setStoreTick((t) => t + 1);
              },
            }
          : null
      }
      providers={data.providers}
      disabled={replying}
      namedModels={namedModels}
      namedModel={namedModel}
      onChoose={(provider, level) => {
        track('picker.changed', { provider, level: level === 'auto' ? 'automatic' : level });
        setChoice(provider, level, null);
      }}
      onNamed={(provider, id) => setChoice(provider, 'auto', id)}
    />
  );

  // ---- the rating prompt ----
  const approval = data.dashboard.pending_approvals.some((a) => (a as { conversation_id?: unknown } | null)?.conversation_id === convId);
  const rating = useRatingPrompt({
    chat: conversation
      ? { id: conversation.id, title: conversation.title ?? '', private: privateChat, created: conversation.created_at, branched: !!conversation.branched_from }
      : null,
    messages: rows.messages,
    busy: replying || talking,
    talking,
    speaking,
    approval,
    privateOpen: privateChat,
    api,
  });
  const ratingCard = rating.card && (
    <RatingCard
      key={rating.card.chatId}
      title={rating.card.title}
      failed={rating.failed}
      onAnswer={rating.answer}
      onDismiss={rating.dismiss}
      onClose={rating.close}
    />
  );

  // ---- row slots ----
  const showModel = data.personalization?.show_model_chip !== false;
  const slots = useMemo<RowSlots>(
    () => ({
      replyLine: (m) => {
        const time = replyTime(m.created_at);
        if (!showModel) return <span className="reply-line">{time ? `Korvi · ${time}` : 'Korvi'}</span>;
        const route = routeOf(m.route);
        return (
          <span className="reply-line" title={routeTooltip(route) || undefined}>
            {answeredBy(route, time)}
          </span>
        );
      },
      sources: (m) => <ReplySources messageId={m.id} sources={m.sources} />,
      stoppedEarly: (m) =>
        offersStoppedEarly(m, replying) ? <StoppedEarlyBox text={typeof m.content === 'string' ? m.content : ''} onTryAgain={() => tryAgain(m)} /> : null,
      replyActions: (m) => {
        const branchButton = canBranch(m, conversation) && <BranchButton busy={branching === m.id} onBranch={() => void branch(m)} />;
        return m.role === 'assistant' ? (
          <ReplyActions message={m} privateChat={privateChat} onShareLink={(r) => setShareReplyFor(r.id)} branch={branchButton} />
        ) : (
          branchButton
        );
      },
    }),
    [showModel, replying, tryAgain, conversation, privateChat, branching, branch],
  );

  const headerActions = conversation && (
    <>
      <button
        type="button"
        className="icon-btn"
        aria-label="Copy chat"
        title={DESKTOP_TEXT.copyChat}
        onClick={(e) => void copyOpen(e.altKey ? 'markdown' : 'text')}
      >
        <Copy size={15} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="icon-btn"
        aria-label="Share chat"
        title={privateChat ? PRIVATE_CHAT_REASON : 'Share this whole chat as a link'}
        onClick={() => openShare()}
      >
        <Share2 size={15} aria-hidden="true" />
      </button>
      <PopoverMenu
        label="Chat actions"
        align="right"
        trigger={({ open, toggle }) => (
          <button type="button" className="icon-btn" aria-label="Chat actions" title="Chat actions" aria-haspopup="menu" aria-expanded={open} onClick={toggle}>
            <MoreHorizontal size={15} aria-hidden="true" />
          </button>
        )}
      >
        {(close) => (
          <MenuEntries
            entries={chatActionsMenu({ privateChat, privateReason: PRIVATE_CHAT_REASON })}
            close={close}
            run={(a: MenuAction) => (a.do === 'copy' ? void copyOpen(a.form) : a.do === 'share' ? openShare() : undefined)}
          />
        )}
      </PopoverMenu>
    </>
  );

  const branchedFrom = <BranchedFromLine from={conversation?.branched_from} onOpen={(id) => void openConversationById(id)} />;

  const dialogs: ReactNode = (
    <>
      {shareFor && <ShareDialog chatId={shareFor.id} privateReason={shareFor.privateReason} onClose={() => setShareFor(null)} />}
      {shareReplyFor && <ShareReplyDialog messageId={shareReplyFor} onClose={() => setShareReplyFor(null)} />}
    </>
  );

  const escapeDialogs = [
    { open: shareFor !== null, close: () => setShareFor(null) },
    { open: shareReplyFor !== null, close: () => setShareReplyFor(null) },
  ];

  return {
    escapeDialogs,
    importBanner,
    picker,
    chooseProvider,
    ratingCard,
    slots,
    headerActions,
    branchedFrom,
    dialogs,
    openShare,
    copyOpen,
    branch,
    branching,
  };
}
