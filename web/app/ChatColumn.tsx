// The chat column of the main screen: the notice and error lines, the open chat's messages with
// their cards and slots, the downloads line, the docks above the composer, and the composer.

import { type MutableRefObject, type ReactNode, useCallback } from 'react';
import type { AgentScreen } from '../agent';
import { type ChatMode, type ChoicesLink, Composer, type DraftStore } from '../conversation/composer';
import {
  type ApprovalDecision,
  type MessageCardCallbacks,
  PendingApproval,
  type PendingApprovalRecord,
  type RowSlots,
  pendingApprovalFor,
} from '../conversation/messages';
import { ChatMessages } from '../conversation/messages/ChatMessages';
import { ChatNotices } from '../conversation/frame/Banners';
import { WelcomePanel } from '../conversation/frame/ChatPanels';
import type { useChatChrome } from '../conversation/chrome/chatChrome';
import type { useChatTools } from '../conversation/chrome/useChatTools';
import { ChartsInChat } from '../conversation/replies';
import { replyOnScreen } from '../conversation/screen/chatRows';
import { uploadCard } from '../conversation/screen/uploads';
import type { useChatOps } from '../conversation/screen/useChatOps';
import type { MainDataApi } from '../conversation/screen/useMainData';
import type { useSend } from '../conversation/screen/useSend';
import type { PacksHost } from '../packs';
import { TalkDock } from '../talk/dock';
import type { TalkEngine } from '../talk/engine';
import { softenProviderNames } from '../talk/settings';
import { approvalRenderer } from './contributions';
import { DownloadsLine } from './DownloadsLine';

export interface ChatColumnProps {
  main: MainDataApi;
  sending: ReturnType<typeof useSend>;
  ops: ReturnType<typeof useChatOps>;
  talk: { engine: TalkEngine; view: TalkEngine['view'] };
  tools: ReturnType<typeof useChatTools>;
  chrome: ReturnType<typeof useChatChrome>;
  agent: AgentScreen;
  draftStore: DraftStore;
  inputRef: MutableRefObject<HTMLTextAreaElement | null>;
  filesInputRef: MutableRefObject<HTMLInputElement | null>;
  choicesSettled: MutableRefObject<ChoicesLink | null>;
  cardCallbacks: MessageCardCallbacks;
  rowSlots: RowSlots;
  packCards: PacksHost['cards'];
  /** The lights' progress while a reply runs. */
  lightsProgress: string | null;
  decideApproval: (id: string, decision: ApprovalDecision, always?: boolean) => Promise<void>;
  starting: boolean;
  cloudDock?: ReactNode;
  /** Stops the open chat's agent run, or the reply. */
  stopWork: () => void;
  agentRunning: boolean;
  onTour: () => void;
  onManageSkills: () => void;
  openSettings: (tab: string) => void;
}

export function ChatColumn(props: ChatColumnProps) {
  const { main, sending, ops, talk, tools, chrome, agent, draftStore, inputRef, filesInputRef, choicesSettled, cardCallbacks, rowSlots } = props;
  const { packCards, lightsProgress, decideApproval, starting, cloudDock, stopWork, agentRunning, onTour, onManageSkills, openSettings } = props;
  const { data, rows, update } = main;
  const { send, stop } = sending;
  const setDraft = draftStore.set;
  const focusComposer = () => inputRef.current?.focus();
  const replying = rows.reply !== null;
  const conversation = data.conversation;
  const openId = conversation?.id ?? null;
  const pending = pendingApprovalFor(data.dashboard.pending_approvals as PendingApprovalRecord[], data.dashboard.tasks, openId, rows.messages);
  const OwnApproval = approvalRenderer(pending?.tool);
  const pendingApproval =
    pending &&
    (OwnApproval ? (
      <OwnApproval approval={pending} disabled={replying} onDecide={(decision) => decideApproval(pending.id, decision)} />
    ) : (
      <PendingApproval
        approval={pending}
        working={data.dashboard.tasks.some((t) => t.id === pending.task_id && t.status === 'executing')}
        replyRunning={replying}
        onDecide={(id, d) => void decideApproval(id, d.decision, d.always).catch(() => {})}
      />
    ));
  const attachments = data.files.filter((f) => data.attachmentIds.includes(f.id));
  const onSend = useCallback(() => void send(), [send]);
  const onAttach = useCallback((files: File[]) => void main.attachFiles(files), [main]);
  const onRemoveAttachment = useCallback(
    (id: string) => update({ attachmentIds: main.dataRef.current.attachmentIds.filter((x) => x !== id) }),
    [main.dataRef, update],
  );
  const registerChoicesSettled = useCallback(
    (choices: ChoicesLink | null) => {
      choicesSettled.current = choices;
    },
    [choicesSettled],
  );
  const onError = useCallback((error: string) => update({ error }), [update]);
  const onModeChange = useCallback((mode: ChatMode) => void ops.setMode(mode), [ops]);
  // The mode stays while an agent run of this chat is going or an agent turn is being answered.
  const working = tools.working;
  const modeLocked = agentRunning || (replying && sending.agentTurn) || working.item !== null;
  const onScreen = replyOnScreen(rows);
  const showModel = data.personalization?.show_model_chip !== false;

  return (
    <main className="chat-column">
      <ChatNotices
        importBanner={chrome.importBanner}
        error={data.error}
        hideError={starting}
        notice={data.notice}
        soften={softenProviderNames}
        onDismissError={() => update({ error: '' })}
        onDismissNotice={() => update({ notice: '' })}
      />
      {chrome.branchedFrom}
      <ChartsInChat.Provider value={data.personalization?.charts_in_chat !== false}>
        <ChatMessages
          messages={rows.messages}
          files={data.files}
          userName={data.user?.display_name ?? null}
          showModel={showModel}
          privateChat={conversation?.is_private === true}
          replyRunning={onScreen}
          lightsProgress={lightsProgress}
          conversationId={conversation?.id ?? null}
          welcome={
            <WelcomePanel
              privateChat={conversation?.is_private === true}
              onTour={onTour}
              onPrompt={(text) => {
                setDraft(text);
                focusComposer();
              }}
            />
          }
          onRetry={sending.retryFailed}
          onTryAgain={sending.tryAgain}
          decideApproval={decideApproval}
          packCards={packCards}
          onShowBrowser={agent.showLocalBrowser}
          cardCallbacks={cardCallbacks}
          slots={rowSlots}
          pendingApproval={pendingApproval}
          summary={tools.summary}
          upload={uploadCard(data.uploadLine, data.files, data.attachmentIds)}
          progressRows={agent.progressLines}
        />
      </ChartsInChat.Provider>
      <DownloadsLine />
      {cloudDock}
      {agent.dock}
      {chrome.ratingCard}
      {data.personalization?.voice_enabled !== false && <TalkDock engine={talk.engine} view={talk.view} replying={replying} />}
      <Composer
        draft={draftStore}
        onSend={onSend}
        onStop={stop}
        replyRunning={replying}
        uploadLine={data.uploadLine}
        attachments={attachments}
        onAttach={onAttach}
        onRemoveAttachment={onRemoveAttachment}
        conversation={conversation}
        inputRef={inputRef}
        filesInputRef={filesInputRef}
        registerChoicesSettled={registerChoicesSettled}
        onModeChange={onModeChange}
        modeLocked={modeLocked}
        stopAction={
          working.item?.stop
            ? { title: working.item.title, onStop: () => void working.stop(), stopping: working.stopping }
            : agentRunning || replying
              ? { onStop: stopWork }
              : null
        }
        contextMeter={tools.contextMeter}
        onManageSkills={onManageSkills}
        onOpenConnectors={() => {
          openSettings('connectors');
          return true;
        }}
        onMoveChat={(projectId) =>
          conversation ? ops.move(conversation.id, projectId ?? data.projects?.find((p) => p.is_general)?.id ?? null) : undefined
        }
        captionShowing={data.personalization?.voice_enabled !== false && (talk.view.talk || talk.view.listening || talk.view.speaking)}
        cloudMode={data.aiMode === 'cloud'}
        onError={onError}
        modelPicker={chrome.picker}
      />
    </main>
  );
}
