// The screen a signed-in user lives in: the open chat, its rows and the composer, kept fresh by the
// polls and fed by the send path.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { LogOut } from 'lucide-react';
import { api } from '../core/apiTable';
import { listenSignedIn, openLink } from '../core/bridge';
import { webPage } from '../core/webHost';
import { useConfirm } from '../core/confirm';
import { ResizeHandle, lazyPart } from '../core/ui';
import { watchPageErrors } from '../core/usage';
import { type ChoicesLink, DraftStore } from '../conversation/composer';
import type { ApprovalDecision } from '../conversation/messages';
import { SIGNED_IN_EVENT } from './SignInScreen';
import { useChatOps } from '../conversation/screen/useChatOps';
import { useChatTools } from '../conversation/chrome/useChatTools';
import { useChatChrome } from '../conversation/chrome/chatChrome';
import { useLayout } from '../conversation/frame/useLayout';
import { useNotices } from '../conversation/notices/useNotices';
import { useShortcuts } from '../conversation/keyboard/useShortcuts';
import { ShortcutsDialog } from '../conversation/keyboard/ShortcutsDialog';
import { WorkspaceDock, WorkspaceToggle, useSectionsRefresh, useTaskDetailsPlace, useWorkspaceSubject } from './workspace/useWorkspace';
import { AppFileViewer as FileViewer } from './workspace/fileViewerHost';
import { runningRunOf } from '../agent/tasks/rules';
import { useAgentScreen } from '../agent';
import { ChatHeader, privateChatOps } from '../conversation/frame/ChatHeader';
import { PausedDialog, pausedApproval } from '../conversation/frame/ChatPanels';
import { useFirstRun } from '../conversation/firstRun/useFirstRun';
import { moveTargets } from '../conversation/taskTexts';
import { usePublishedHeights } from '../conversation/frame/usePublishedHeights';
import type { UpdateBannerSlot } from '../conversation/notices/updateHost';
import type { MenuAction } from '../conversation/chrome/menus';
import { ScreenPlaceholder } from '../conversation/chrome/ScreenPlaceholder';
import { simplifyModelNames } from '../conversation/chrome/modelNames';
import { useMainData } from '../conversation/screen/useMainData';
import { usePolls } from '../conversation/screen/usePolls';
import { useSend } from '../conversation/screen/useSend';
import { keysPrompt, summaryOf, useMemorySkills } from '../account';
import { openHomeAlert, useHomeHost, useProjectDialogs } from '../connectors';
import { usePacksHost, type PackTarget } from '../packs';
import { usePrivacyPrompts, useSyncHost } from '../settings/privacy';
import { useTalk, type TalkEngine } from '../talk/engine';
import { softenProviderNames } from '../talk/settings';
import { ChatColumn } from './ChatColumn';
import { ProjectPage } from './ProjectPage';
import type { PlaceItem } from '../conversation/chrome/menus';
import type { Project } from '../conversation/types';
import { ScreenSidebar } from './ScreenSidebar';
import { type MainSlots, ScreenBanners, PLACE_SCREENS, renderAnswer, useCardCallbacks, usePageRequests, useSignOut } from './mainScreenParts';
import { Overlays } from './contributions';
import { useSettingsDialog } from './settingsHost';
import { useTalkHost } from './talkHost';
import { type TourOffer, useTour } from './tour/useTour';
import './main.css';

const FilmsDialog = lazyPart(() => import('../agent/films/FilmsDialog').then((m) => m.FilmsDialog));

export function MainScreen({ onLogout, updateBanner, slots }: { onLogout: () => void; updateBanner?: UpdateBannerSlot; slots?: MainSlots }) {
  // The composer's text is its own store: a key press draws neither this screen nor the composer.
  const [draftStore] = useState(() => new DraftStore());
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const choicesSettled = useRef<ChoicesLink | null>(null);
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
    choicesSettled: () => (choicesSettled.current ? choicesSettled.current.settled() : Promise.resolve(true)),
    privateChoices: () => choicesSettled.current?.held() ?? null,
    speech: () => talkRef.current?.replySpeech() ?? null,
    browserStarted: () => browserStarted.current(),
    leftovers: (texts) => talkRef.current?.takeLeftovers(texts) ?? false,
    intercept: (t) => tourOffer.current(t),
  });
  effectRef.current = sending.onEffect;
  const talkHost = useTalkHost(main, { send: sending.send, replyTurnId: sending.replyTurnId, draft: () => draftStore.text, setDraft, focus: focusComposer, cloudWorking: () => cloudWorking.current });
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
  const notices = useNotices(main, { replying, draft: draftStore, voice: talkVoice, openPack: (target) => openPackRef.current(target), openHomeAlert });
  const openId = data.conversation?.id ?? null;
  const subject = useWorkspaceSubject(openId, data.dashboard.tasks, data.files);
  const frame = useLayout(openId, subject.layoutBusy);
  subject.bind(frame.openWorkspace);
  const chrome = useChatChrome({ main, replying, talking: talk.view.talk, speaking: talk.view.speaking, tryAgain: sending.tryAgain });
  const showNotice = useCallback((line: string) => update({ notice: line }), [update]);
  const agent = useAgentScreen({
    conversation: data.conversation,
    aiMode: data.aiMode,
    messages: rows.messages,
    replying,
    tasks: data.dashboard.tasks,
    schedules: data.schedules,
    setSchedules: (list) => update({ schedules: list }),
    openChat: (id) => void main.openConversationById(id),
    reload: fullLoad,
    reloadMessages: main.reloadMessages,
    openWorkspace: frame.openWorkspace,
    notice: showNotice,
    renderAnswer,
    soften: simplifyModelNames,
    chooseProvider: chrome.chooseProvider,
  });
  browserStarted.current = agent.showLocalBrowser;
  const rowSlots = useMemo(
    () => ({ ...chrome.slots, ...agent.rowSlots, softenFailedText: softenProviderNames }),
    [chrome.slots, agent.rowSlots],
  );
  const { openWorkspace } = frame;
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
  const projectDialogs = useProjectDialogs({ projects: data.projects ?? [], openSkillsLibrary: memorySkills.openSkills, shorten: summaryOf });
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
  const [filmsOpen, setFilmsOpen] = useState(false);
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
    showChat: () => {
      packsHost.close();
      setFilmsOpen(false);
    },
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
  const escapeDialogs = [settings.escape, ...chrome.escapeDialogs, agent.escape];
  // Task details and the cloud view widen the panel as anything busy does.
  const { showing } = subject;
  useEffect(() => showing(agent.shownInPanel), [showing, agent.shownInPanel]);
  useTaskDetailsPlace({
    viewing: subject.viewing,
    closeViewer: subject.closeViewer,
    taskId: agent.shownTask,
    closeTask: agent.closeTask,
    openId,
    panelVisible: frame.workspace.visible,
  });
  const [placeholder, setPlaceholder] = useState<string | null>(null);
  const [projectPage, setProjectPage] = useState<Project | null>(null);
  // What a place's menu and the project page open: a project's memory, or one of its dialogs.
  const openPlaceItem = (p: Project | null, item: Exclude<PlaceItem, 'files'>) => {
    if (item === 'memory') memorySkills.openMemoryFor((p && !p.is_general ? p : (data.projects ?? []).find((x) => x.is_general))?.id ?? null);
    else if (!projectDialogs.openFor(p, item)) setPlaceholder(PLACE_SCREENS[item]);
  };
  const sectionsKey = useSectionsRefresh(placeholder !== null || projectPage !== null || settings.escape.open || projectDialogs.isOpen);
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
      projectPage !== null ||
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
    openSettings: () => settings.openSettings(),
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
  const { stop } = sending;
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

  const cardCallbacks = useCardCallbacks({ main, agent: agent.cardCallbacks, setDraft, focusComposer });
  const conversation = data.conversation;
  const toggleAttachment = useCallback(
    (id: string) => {
      const ids = main.dataRef.current.attachmentIds;
      update({ attachmentIds: ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id] });
    },
    [main.dataRef, update],
  );
  const agentTask = runningRunOf(data.dashboard.tasks, conversation?.id);
  const talkEngine = talk.engine;
  const stopWork = useCallback(() => {
    if (agentTask) {
      talkEngine.agentRunStopped();
      void ops.stopAgentRun(agentTask.id);
    } else stop();
  }, [agentTask, ops, stop, talkEngine]);

  return (
    <div className="main-screen" data-testid="main-screen">
      <ScreenBanners main={main} talk={talk} draftStore={draftStore} updateBanner={updateBanner} starting={starting} retry={reconnect} />
      {/* A pack's screen stands in place of the chat, so the header names no chat while it is open. */}
      <ChatHeader
        conversation={packsHost.screen ? null : conversation}
        actions={packsHost.screen ? undefined : chrome.headerActions}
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
        <ScreenSidebar
          main={main}
          ops={ops}
          frame={frame}
          searchRef={searchRef}
          notices={notices}
          memorySkills={memorySkills}
          openPlace={(p, item) => item !== 'files' && openPlaceItem(p, item)}
          runMenu={runMenu}
          openSettings={settings.openSettings}
          shareChat={chrome.openShare}
          agent={agent}
          openFiles={tools.openFiles}
          slots={slots}
          packsHost={packsHost}
          openFilms={() => setFilmsOpen(true)}
          openProjectPage={(p) => setProjectPage(p)}
          openWorkspace={openWorkspace}
        />
        {frame.sidebarHandle && <ResizeHandle {...frame.sidebarHandle} />}
        {packsHost.screen ?? (
        <ChatColumn
          main={main}
          sending={sending}
          ops={ops}
          talk={talk}
          tools={tools}
          chrome={chrome}
          agent={agent}
          draftStore={draftStore}
          inputRef={inputRef}
          filesInputRef={filesInputRef}
          choicesSettled={choicesSettled}
          cardCallbacks={cardCallbacks}
          rowSlots={rowSlots}
          packCards={packsHost.cards}
          lightsProgress={homeHost.chatProgress}
          decideApproval={decideApproval}
          starting={starting}
          cloudDock={slots?.cloudDock}
          stopWork={stopWork}
          agentRunning={agentTask !== undefined}
          onTour={tour.start}
          onManageSkills={memorySkills.openSkills}
          openSettings={settings.openSettings}
        />
        )}
        <WorkspaceDock
          frame={frame}
          openId={openId}
          busy={subject.busy}
          tasks={data.dashboard.tasks}
          messages={rows.messages}
          {...agent.workspace}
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
      <ShortcutsDialog />
      {firstRun}
      {memorySkills.dialogs}
      {projectDialogs.dialog}
      {placeholder && <ScreenPlaceholder name={placeholder} onClose={() => setPlaceholder(null)} />}
      {projectPage && (
        <ProjectPage
          key={projectPage.id}
          project={projectPage}
          onClose={() => setProjectPage(null)}
          onOpenChat={(id) => {
            setProjectPage(null);
            void main.openConversationById(id);
          }}
          onOpen={(item) => {
            setProjectPage(null);
            if (item === 'files') tools.openFiles(projectPage);
            else openPlaceItem(projectPage, item);
          }}
        />
      )}
      {filmsOpen && <FilmsDialog onClose={() => setFilmsOpen(false)} />}
      {tour.view}
      {tools.filesBrowser}
      {agent.dialogs}
      <Overlays />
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
