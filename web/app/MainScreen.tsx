// The screen a signed-in user lives in: the open chat, its rows and the composer, kept fresh by the
// polls and fed by the send path.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { LogOut, X } from 'lucide-react';
import { api } from '../core/apiTable';
import { listenSignedIn, openLink } from '../core/bridge';
import { webPage } from '../core/webHost';
import { useConfirm } from '../core/confirm';
import { ResizeHandle } from '../core/ui';
import { watchPageErrors } from '../core/usage';
import { type ChatMode, Composer, DraftStore, WithDraft } from '../conversation/composer';
import { replyOnScreen } from '../conversation/screen/chatRows';
import { ChatMessages } from '../conversation/messages/ChatMessages';
import { type ApprovalDecision, PendingApproval, type PendingApprovalRecord, pendingApprovalFor } from '../conversation/messages';
import { SIGNED_IN_EVENT } from './SignInScreen';
import { useChatOps } from '../conversation/screen/useChatOps';
import { useChatTools } from '../conversation/chrome/useChatTools';
import { useChatChrome } from '../conversation/chrome/chatChrome';
import { useLayout } from '../conversation/frame/useLayout';
import { useNotices } from '../conversation/notices/useNotices';
import { useShortcuts } from '../conversation/keyboard/useShortcuts';
import { WorkspaceDock, WorkspaceToggle, useSectionsRefresh, useWorkspaceSubject } from './workspace/useWorkspace';
import { useCodingSlot } from './codingHost';
import { FileViewer } from '../agent/files/FileViewer';
import { FilmsDialog } from '../agent/films/FilmsDialog';
import { runningRunOf } from '../agent/tasks/rules';
import { ChartsInChat } from '../conversation/replies';
import { ChatHeader, privateChatOps } from '../conversation/frame/ChatHeader';
import { PausedDialog, WelcomePanel, pausedApproval } from '../conversation/frame/ChatPanels';
import { ComputerControlBanner, MoveBanner, controllingTask } from '../conversation/frame/Banners';
import { OldAppCard } from '../conversation/firstRun/FirstRunPrompts';
import { useFirstRun } from '../conversation/firstRun/useFirstRun';
import { moveTargets } from '../conversation/taskTexts';
import { usePublishedHeights } from '../conversation/frame/usePublishedHeights';
import { type UpdateBannerSlot, updateWork, useUpdateResume } from '../conversation/notices/updateHost';
import { Sidebar } from '../conversation/sidebar';
import type { Task } from '../conversation/types';
import { useSidebarActions } from '../conversation/sidebar/useSidebarActions';
import type { ScheduleEntry } from '../conversation/sidebar/Sidebar';
import type { MenuAction } from '../conversation/chrome/menus';
import { ScreenPlaceholder } from '../conversation/chrome/ScreenPlaceholder';
import { useMemorySkills } from './memorySkillsHost';
import { useProjectDialogs } from './projectsHost';
import { useHomeHost } from './homeHost';
import { SocialPendingApproval } from './socialCards';
import { useHomeAlert } from './homeAlertHost';
import { keysPrompt } from './keysPrompt';
import { DownloadsLine } from './DownloadsLine';
import { ConnectionBanner, type MainSlots, PLACE_SCREENS, bellFeedOf, useCardCallbacks, usePageRequests, useSignOut } from './mainScreenParts';
import { syncSidebarNote } from '../conversation/firstRun/syncNote';
import { subscribeUpdateReady, updateReady } from '../update/readyFlag';
import { useMainData } from '../conversation/screen/useMainData';
import { usePolls } from '../conversation/screen/usePolls';
import { useSend } from '../conversation/screen/useSend';
import { uploadCard } from '../conversation/screen/uploads';
import { useSettingsDialog } from './settingsHost';
import { usePrivacyPrompts, useSyncHost } from './privacyHost';
import { useTalkHost } from './talkHost';
import { useAgentWork, useTaskDetails } from './agentHost';
import { useSchedulesHost } from './schedulesHost';
import { useOpinionsHost } from './opinionsHost';
import { researchSlots } from './researchHost';
import { useReviewsHost } from './reviewsHost';
import { useBrowserHost } from './browserHost';
import { TalkDock } from '../talk/dock';
import { useTalk, type TalkEngine } from '../talk/engine';
import { usePacksHost } from './packsHost';
import { type TourOffer, useTour } from './tour/useTour';
import type { PackTarget } from '../packs';
import './main.css';

const hasText = (text: string) => text.length > 0;

export function MainScreen({ onLogout, updateBanner, slots }: { onLogout: () => void; updateBanner?: UpdateBannerSlot; slots?: MainSlots }) {
  // The composer's text is its own store: a key press draws neither this screen nor the composer.
  const [draftStore] = useState(() => new DraftStore());
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const choicesSettled = useRef<(() => Promise<boolean>) | null>(null);
  const talkRef = useRef<TalkEngine | null>(null);
  const cloudWorking = useRef(false);
  const browserStarted = useRef(() => {});
  const tourOffer = useRef<(t: TourOffer) => boolean>(() => false);

  const setDraft = draftStore.set;
  const focusComposer = useCallback(() => inputRef.current?.focus(), []);

  const effectRef = useRef<Parameters<typeof useMainData>[0]['effect']>(() => {});
  const main = useMainData({ effect: (e) => effectRef.current(e), focusComposer });
  const sending = useSend(main, {
    draft: () => draftStore.text,
    setDraft,
    focus: focusComposer,
    choicesSettled: () => (choicesSettled.current ? choicesSettled.current() : Promise.resolve(true)),
    speech: () => talkRef.current?.replySpeech() ?? null,
    browserStarted: () => browserStarted.current(),
    leftovers: (texts) => talkRef.current?.takeLeftovers(texts) ?? false,
    intercept: (t) => tourOffer.current(t),
  });
  effectRef.current = sending.onEffect;
  const talkHost = useTalkHost(main, {
    send: sending.send,
    replyTurnId: sending.replyTurnId,
    draft: () => draftStore.text,
    setDraft,
    focus: focusComposer,
    cloudWorking: () => cloudWorking.current,
  });
  const talk = useTalk(talkHost, { replying: main.rows.reply !== null, openId: main.data.conversation?.id ?? null });
  talkRef.current = talk.engine;

  const { data, rows, update, fullLoad } = main;
  const ops = useChatOps(main);
  const replying = rows.reply !== null;
  const { starting, reconnect } = usePolls(main, replying);
  const tools = useChatTools({ main, ops, replying });
  cloudWorking.current = tools.working.item !== null;

  // The frame around the chat: sidebar, layout, notifications and the keyboard.
  const confirm = useConfirm();
  const searchRef = useRef<HTMLInputElement | null>(null);
  const filesInputRef = useRef<HTMLInputElement | null>(null);
  const talkVoice = { talkOn: talk.view.talk, voiceReplies: talk.view.voiceReplies, speaking: talk.view.speaking, speak: (t: string) => talk.engine.speakLine(t) };
  // A bell entry of a pack opens its screen; the packs host is made further down.
  const openPackRef = useRef<(target: PackTarget) => void>(() => {});
  const homeAlert = useHomeAlert();
  const notices = useNotices(main, { replying, draft: draftStore, voice: talkVoice, openPack: (target) => openPackRef.current(target), openHomeAlert: homeAlert.open });
  const openId = data.conversation?.id ?? null;
  const subject = useWorkspaceSubject(openId, data.dashboard.tasks, data.files);
  const frame = useLayout(openId, subject.layoutBusy);
  subject.bind(frame.openWorkspace);
  const browserHost = useBrowserHost({ conversation: data.conversation, openWorkspace: frame.openWorkspace });
  browserStarted.current = browserHost.showLocal;
  const chrome = useChatChrome({ main, replying, talking: talk.view.talk, speaking: talk.view.speaking, tryAgain: sending.tryAgain });
  const agent = useAgentWork({ conversation: data.conversation, aiMode: data.aiMode, messages: rows.messages, replying, tasks: data.dashboard.tasks });
  const showNotice = useCallback((line: string) => update({ notice: line }), [update]);
  const opinionSlots = useOpinionsHost({ conversationId: data.conversation?.id ?? null, privateChat: data.conversation?.is_private === true, notice: showNotice, choose: chrome.chooseProvider });
  const { reloadMessages } = main;
  const reloadOpen = useCallback(() => {
    if (openId) void reloadMessages(openId);
  }, [openId, reloadMessages]);
  const closeTaskDetails = useRef(() => {});
  const reviews = useReviewsHost({ messages: rows.messages, reloadMessages: reloadOpen, taskReviewStarted: () => closeTaskDetails.current() });
  const reviewSlot = reviews.review;
  const rowSlots = useMemo(
    () => ({ ...chrome.slots, activity: agent.forMessage, ...opinionSlots, ...researchSlots, review: reviewSlot }),
    [chrome.slots, agent.forMessage, opinionSlots, reviewSlot],
  );
  const schedules = useSchedulesHost({ schedules: data.schedules, setSchedules: (list) => update({ schedules: list }), openChat: (id) => void main.openConversationById(id) });
  const { paneOpen } = agent;
  const { openWorkspace } = frame;
  const coding = useCodingSlot(openId, data.dashboard.tasks, fullLoad, openWorkspace);
  useEffect(() => {
    if (paneOpen) openWorkspace();
  }, [paneOpen, openWorkspace]);
  const packsHost = usePacksHost({
    openSettings: (tab) => settings.openSettings(tab),
    setDraft,
    focusComposer,
    openChatId: openId,
    showInWorkspace: subject.showPackNode,
    onPackEvent: () => void notices.poll(),
  });
  openPackRef.current = packsHost.open;
  const memorySkills = useMemorySkills({ projects: data.projects ?? [], projectId: data.conversation?.project_id ?? data.activeProjectId ?? null });
  const projectDialogs = useProjectDialogs({ projects: data.projects ?? [], openSkillsLibrary: memorySkills.openSkills });
  const syncHost = useSyncHost(data.syncStatus, (syncStatus) => update({ syncStatus }));
  const privacyPrompts = usePrivacyPrompts({ personalization: data.personalization, onPersonalSaved: (personalization) => update({ personalization }) });
  const settings = useSettingsDialog({
    chatSync: syncHost,
    providers: data.providers,
    refresh: () => void fullLoad(),
    packsChanged: packsHost.refresh,
    onManageMemory: memorySkills.openMemory,
    onPersonalSaved: (personalization) => update({ personalization }),
  });
  const tour = useTour({
    voiceReplies: () => talk.engine.state.voiceReplies,
    // Voice switched off in Personalization stays off: the tour then runs on its captions.
    setVoiceReplies: (on) => {
      if (!on || main.dataRef.current.personalization?.voice_enabled !== false) talk.engine.setVoiceReplies(on);
    },
    speak: (text) => talk.engine.sayAfter(text),
    stopSpeaking: () => talk.engine.stopSpeaking('other'),
    settingsOpen: () => settings.escape.open,
    openSettings: settings.openSettings,
    closeSettings: settings.escape.close,
    replying,
  });
  tourOffer.current = tour.offer;
  const homeHost = useHomeHost({
    projectId: data.conversation?.project_id ?? data.activeProjectId ?? null,
    replying,
    openWorkspace: frame.openWorkspace,
    setDraft,
    focusComposer,
  });
  const escapeDialogs = [settings.escape, ...chrome.escapeDialogs, reviews.escape];
  // The bell's panel marks read what it shows; opening it asks nothing else of the screen.
  const bellOpened = useCallback(() => {}, []);
  const sidebarChatActions = useSidebarActions(main, ops, confirm, { openBell: bellOpened, openSettings: settings.openSettings, shareChat: chrome.openShare });
  // A task opened from the list also shows its details in the workspace.
  const taskDetails = useTaskDetails({
    openChat: (id) => void main.openConversationById(id),
    deleted: () => void fullLoad(),
    reviewTask: reviews.reviewTask,
    review: reviews.taskReview,
  });
  closeTaskDetails.current = taskDetails.close;
  const openTaskDetails = taskDetails.open;
  // Task details and the cloud view widen the panel as anything busy does.
  const { showing } = subject;
  const shownInPanel = !!taskDetails.node || paneOpen || coding.node !== null || browserHost.node !== null;
  useEffect(() => showing(shownInPanel), [showing, shownInPanel]);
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
  const [placeholder, setPlaceholder] = useState<string | null>(null);
  const [filmsOpen, setFilmsOpen] = useState(false);
  const sectionsKey = useSectionsRefresh(placeholder !== null || settings.escape.open || projectDialogs.isOpen);
  const isUpdateReady = useSyncExternalStore(subscribeUpdateReady, updateReady);
  const bellCount =
    data.dashboard.pending_approvals.length + data.dashboard.memory_candidates.length + data.dashboard.skill_candidates.length + notices.unread;
  usePublishedHeights();
  const privateOps = privateChatOps(main);
  const paused = pausedApproval(data.dashboard.pending_approvals);
  const firstRun = useFirstRun({
    ...privacyPrompts,
    online: data.online,
    aiMode: data.aiMode,
    syncStatus: data.syncStatus,
    providers: data.providers as { provider?: unknown; configured?: unknown }[],
    keysDialog: keysPrompt(data.providers as { provider?: unknown }[], (providers) => update({ providers }), fullLoad),
    blocked:
      placeholder !== null ||
      projectDialogs.isOpen ||
      tour.running ||
      escapeDialogs.some((d) => d.open) ||
      paused !== null ||
      data.dashboard.pending_approvals.some((a) => (a as { conversation_id?: unknown } | null)?.conversation_id === openId),
    onSyncChosen: (syncStatus) => {
      update({ syncStatus });
      void fullLoad();
    },
  });
  useShortcuts({
    attach: () => filesInputRef.current?.click(),
    newChat: () => void main.newChat(),
    search: () => {
      if (frame.userCollapsed) frame.onToggleSidebar();
      setTimeout(() => searchRef.current?.focus(), 0);
    },
    refresh: () => {
      void api.health<{ status?: unknown }>().then((h) => update({ online: h?.status === 'ok' }), () => update({ online: false }));
      void fullLoad();
    },
    dialogs: escapeDialogs,
    viewerOpen: subject.viewing !== null,
    closeViewer: subject.closeViewer,
    drawerShown: frame.workspace.drawer,
    closeDrawer: frame.closeWorkspace,
  });

  useEffect(() => {
    api.me<{ id?: string; display_name?: string }>().then((user) => update({ user }), () => {});
    api.setDeveloperMode(false).catch(() => {});
  }, [update]);
  useEffect(() => watchPageErrors(), []);


  // Texts and requests other parts of the page send this screen.
  const { send, stop } = sending;
  usePageRequests(sending);

  // The shell's sign-in event is passed on inside the page for the account sections.
  useEffect(() => listenSignedIn(() => window.dispatchEvent(new Event(SIGNED_IN_EVENT))), []);

  const requestSignOut = useSignOut(main, confirm, onLogout);
  const runMenu = (a: MenuAction) => {
    if (a.do === 'settings') settings.openSettings(a.tab);
    else if (a.do === 'help') void openLink(webPage('/help'));
    else if (a.do === 'signOut') void requestSignOut();
    else if (a.do === 'tour') tour.start();
    else if (a.do === 'memory') memorySkills.openMemory();
    else if (a.do === 'skills') memorySkills.openSkills();
    else if (a.do === 'copy') void chrome.copyOpen(a.form);
    else if (a.do === 'share') chrome.openShare();
  };
  const bellFeed = bellFeedOf({ main, notices, memorySkills, thumb: slots?.bellThumb ?? packsHost.thumb });
  const syncNote = syncSidebarNote(data.syncStatus);
  // A pack's event may be about a notification: the bell looks again at once.
  const packEvents = slots?.packEvents;
  const pollNotices = notices.poll;
  useEffect(() => packEvents?.(() => void pollNotices()), [packEvents, pollNotices]);

  const decideApproval = useCallback(
    (id: string, decision: ApprovalDecision, always = false) =>
      api.decideApproval(id, decision, null, always).then(
        () => void fullLoad(),
        (err: unknown) => {
          update({ error: 'Approval action failed' });
          throw err;
        },
      ),
    [fullLoad, update],
  );

  const cardCallbacks = useCardCallbacks({ main, schedules, showCoding: coding.show, setDraft, focusComposer });
  const conversation = data.conversation;
  const pending = pendingApprovalFor(data.dashboard.pending_approvals as PendingApprovalRecord[], data.dashboard.tasks, openId, rows.messages);
  const pendingApproval =
    pending &&
    (pending.tool === 'social_post' ? (
      <SocialPendingApproval approval={pending} disabled={replying} onDecide={(decision) => decideApproval(pending.id, decision)} />
    ) : (
      <PendingApproval
        approval={pending}
        working={data.dashboard.tasks.some((t) => t.id === pending.task_id && t.status === 'executing')}
        replyRunning={replying}
        onDecide={(id, d) => void decideApproval(id, d.decision, d.always).catch(() => {})}
      />
    ));
  const attachments = data.files.filter((f) => data.attachmentIds.includes(f.id));
  const toggleAttachment = useCallback(
    (id: string) => {
      const ids = main.dataRef.current.attachmentIds;
      update({ attachmentIds: ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id] });
    },
    [main.dataRef, update],
  );
  const onSend = useCallback(() => void send(), [send]);
  const onAttach = useCallback((files: File[]) => void main.attachFiles(files), [main]);
  const onRemoveAttachment = useCallback(
    (id: string) => update({ attachmentIds: main.dataRef.current.attachmentIds.filter((x) => x !== id) }),
    [main.dataRef, update],
  );
  const registerChoicesSettled = useCallback((fn: (() => Promise<boolean>) | null) => {
    choicesSettled.current = fn;
  }, []);
  const onError = useCallback((error: string) => update({ error }), [update]);
  const onModeChange = useCallback((mode: ChatMode) => void ops.setMode(mode), [ops]);
  // The mode stays while an agent run of this chat is going or an agent turn is being answered.
  const agentTask = runningRunOf(data.dashboard.tasks, conversation?.id);
  const working = tools.working;
  const modeLocked = agentTask !== undefined || (replying && sending.agentTurn) || working.item !== null;
  const talkEngine = talk.engine;
  const stopWork = useCallback(() => {
    if (agentTask) {
      talkEngine.agentRunStopped();
      void ops.stopAgentRun(agentTask.id);
    } else stop();
  }, [agentTask, ops, stop, talkEngine]);
  const onResume = useUpdateResume({
    loaded: data.loadedOnce,
    conversations: data.conversations,
    openId,
    setDraft,
    open: main.openConversation,
  });
  const onScreen = replyOnScreen(rows);
  const showModel = data.personalization?.show_model_chip !== false;

  return (
    <div className="main-screen" data-testid="main-screen">
      {updateBanner && (
        <WithDraft store={draftStore} select={hasText}>
          {(typing) =>
            updateBanner({
              work: updateWork({ replying, tasks: data.dashboard.tasks, talk: talk.view, typing }),
              conversationId: openId,
              draft: () => draftStore.text,
              onResume,
            })
          }
        </WithDraft>
      )}
      <MoveBanner />
      <OldAppCard userKnown={data.user !== null} oldAppCopies={api.oldAppCopies} trashOldApp={api.trashOldApp} />
      <ComputerControlBanner
        task={controllingTask(data.dashboard.tasks, data.dashboard.pending_approvals)}
        onStop={async (task) => {
          talk.engine.talkOff();
          await api.stopAgentRun(task.id);
          void fullLoad();
        }}
      />
      <ConnectionBanner starting={starting} online={data.online} retry={reconnect} />
      <ChatHeader
        conversation={conversation}
        actions={chrome.headerActions}
        agentRunning={agentTask !== undefined}
        replying={replying}
        onStopAgent={stopWork}
        moveTargets={moveTargets(data.projects ?? [], conversation?.project_id ?? data.activeProjectId)}
        onMove={(projectId) => conversation && void ops.move(conversation.id, projectId)}
        onNewPrivate={privateOps.newPrivate}
        onLeavePrivate={privateOps.leavePrivate}
        end={
          <>
            <WorkspaceToggle frame={frame} />
            <button type="button" className="icon-btn" title="Log out" aria-label="Log out" onClick={() => void requestSignOut()}>
              <LogOut size={16} aria-hidden="true" />
            </button>
          </>
        }
      />
      <div className={`main-body ${frame.className}`} style={frame.style}>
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
            openFilms: () => setFilmsOpen(true),
            openProjectPage: () => setPlaceholder('Project page'),
            openPlace: (p, item) => item !== 'files' && !projectDialogs.openFor(p, item) && setPlaceholder(PLACE_SCREENS[item]),
          }}
          onAllFiles={tools.openFiles}
          user={data.user as { display_name?: string; email?: string } | null}
          updateReady={isUpdateReady}
          bell={bellFeed}
          packEntries={slots?.packEntries ?? packsHost.entries}
          syncNote={syncNote}
          onSyncRetry={() => void api.syncRetry().then(() => fullLoad(), () => {})}
          schedules={data.schedules as ScheduleEntry[]}
          scheduleList={schedules.list}
          scheduledAsk={schedules.scheduledAsk}
        />
        {frame.sidebarHandle && <ResizeHandle {...frame.sidebarHandle} />}
        {packsHost.screen ?? (
        <main className="chat-column">
          {chrome.branchedFrom}
          <ChartsInChat.Provider value={data.personalization?.charts_in_chat !== false}>
            <ChatMessages
              messages={rows.messages}
              files={data.files}
              userName={data.user?.display_name ?? null}
              showModel={showModel}
              privateChat={conversation?.is_private === true}
              replyRunning={onScreen}
              lightsProgress={homeHost.chatProgress}
              conversationId={conversation?.id ?? null}
              welcome={
                <WelcomePanel
                  privateChat={conversation?.is_private === true}
                  onTour={tour.start}
                  onPrompt={(text) => {
                    setDraft(text);
                    focusComposer();
                  }}
                />
              }
              onRetry={sending.retryFailed}
              onTryAgain={sending.tryAgain}
              decideApproval={decideApproval}
              packCards={packsHost.cards}
              onShowBrowser={browserHost.showLocal}
              cardCallbacks={cardCallbacks}
              slots={rowSlots}
              pendingApproval={pendingApproval}
              summary={tools.summary}
              upload={uploadCard(data.uploadLine, data.files, data.attachmentIds)}
              progressRows={agent.progressLines}
            />
          </ChartsInChat.Provider>
          {chrome.importBanner}
          {data.error && !starting && (
            <div className="error-banner" role="alert" data-testid="error-banner">
              <span>{data.error}</span>
              <button type="button" className="icon-btn" aria-label="Dismiss" onClick={() => update({ error: '' })}>
                <X size={14} aria-hidden="true" />
              </button>
            </div>
          )}
          {data.notice && (
            <p className="notice-line" role="status" data-testid="notice-line">
              {data.notice}
              <button type="button" className="link-btn" aria-label="Dismiss" onClick={() => update({ notice: '' })}>
                <X size={12} aria-hidden="true" />
              </button>
            </p>
          )}
          <DownloadsLine />
          {slots?.cloudDock}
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
                : agentTask !== undefined || replying
                  ? { onStop: stopWork }
                  : null
            }
            contextMeter={tools.contextMeter}
            onManageSkills={memorySkills.openSkills}
            onOpenConnectors={() => {
              settings.openSettings('connectors');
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
        )}
        <WorkspaceDock
          frame={frame}
          openId={openId}
          busy={subject.busy}
          tasks={data.dashboard.tasks}
          messages={rows.messages}
          cloud={agent.pane}
          taskDetail={taskDetails.node}
          reviewing={reviews.reviewing}
          coding={coding.node}
          browser={browserHost.node}
          home={homeHost.node}
          pack={subject.pack}
          viewer={subject.viewing && <FileViewer key={`${subject.viewing.kind}:${subject.viewing.id}`} target={subject.viewing} onClose={subject.closeViewer} />}
          onStopControl={(id) => api.stopAgentRun(id).then(() => fullLoad())}
          onOpenSkillsLibrary={memorySkills.openSkills}
          onChooseSkills={() => projectDialogs.openById(conversation?.project_id ?? data.activeProjectId ?? null, 'skills')}
          memory={{
            projectId: conversation?.project_id ?? data.activeProjectId ?? null,
            privateChat: conversation?.is_private === true,
            suggestions: data.dashboard.memory_candidates.length,
            refreshKey: sectionsKey,
          }}
          files={{
            files: data.files,
            attachmentIds: data.attachmentIds,
            onToggleAttach: toggleAttachment,
            onAllProjectFiles: () => tools.openFiles(data.projects?.find((p) => p.id === (conversation?.project_id ?? data.activeProjectId)) ?? null),
          }}
        />
      </div>
      {chrome.dialogs}
      {settings.dialog}
      {firstRun}
      {memorySkills.dialogs}
      {projectDialogs.dialog}
      {placeholder && <ScreenPlaceholder name={placeholder} onClose={() => setPlaceholder(null)} />}
      {filmsOpen && <FilmsDialog onClose={() => setFilmsOpen(false)} />}
      {tour.view}
      {tools.filesBrowser}
      {schedules.editor}
      {reviews.dialog}
      {homeAlert.dialog}
      {paused && (
        <PausedDialog
          approval={paused}
          replying={replying}
          onStop={() => {
            void decideApproval(paused.id, 'rejected').catch(() => {});
            talk.engine.talkOff();
          }}
          onResume={() => void decideApproval(paused.id, 'approved').catch(() => {})}
        />
      )}
    </div>
  );
}
