// The sidebar: search, new chat, the skills library, films and packs, scheduled runs, all files,
// projects, the chats by day, the archived list, recent tasks and the footer with the account menu,
// the bell and the settings menu. It holds view state only; every change goes through the main screen.

import { useCallback, useEffect, useState, type ReactNode, type RefObject } from 'react';
import { Archive, CalendarClock, Clapperboard, Files, PanelLeftClose, PanelLeftOpen, Search, Sparkles, SquarePen, X } from 'lucide-react';
import { featureOn } from '../../core/bridge';
import { useConfirm } from '../../core/confirm';
import { ThemeToggle } from '../../core/ui';
import korviLogo from '../../core/ui/korvi-logo.svg';
import type { MenuAction, PlaceItem } from '../chrome/menus';
import type { SyncNote } from '../firstRun/syncNote';
import { type BellFeed, EMPTY_FEED, NotificationsBell } from '../notifications/NotificationsBell';
import { moveTargets } from '../taskTexts';
import { DESKTOP_TEXT, KEYS } from '../texts';
import type { Conversation, Project, Task } from '../types';
import { ChatContextMenu, type ContextMenuAt } from './ChatContextMenu';
import { ChatRow, type ChatRowActions } from './ChatRow';
import { type AccountUser, AccountMenu, SettingsMenu } from './FooterMenus';
import { PlaceMenu } from './PlaceMenu';
import { conversationBadge, readSeenMap } from './chatMark';
import { deleteChatsConfirm, deleteProjectConfirm } from './confirms';
import { chatTitle, dayGroups } from './groups';
import { ProjectList } from './ProjectList';
import { SectionHead, SelectBar, useSelection } from './Selection';
import { TaskList } from './TaskList';
import { useChatSearch } from './useChatSearch';
import { useUndoToast } from './useUndoToast';
import './sidebar.css';

const ARCHIVE_NOTE = 'Archived chats stay saved. Delete is what forgets.';
const ALL_FILES_TITLE = 'Every file you added and everything Korvi made, across your projects';
const SKILLS_TITLE = 'Every skill you added, where each is used, edit, export';
const FILMS_TITLE = 'The films Korvi is making with you';
const MORNING_BRIEF = 'Morning market brief';
const MORNING_BRIEF_TITLE =
  "A daily brief: your watchlist, new setups, funding and open-interest moves, news and what people say on X — each labeled by source";

export interface SidebarActions {
  open(c: Conversation): void;
  openById(id: string): void;
  newChat(projectId?: string): void;
  selectProject(id: string): void;
  createProject(name: string, copySkillsFrom: string | null): void;
  deleteProject(p: Project): void;
  rename(id: string, title: string): void;
  move(id: string, projectId: string): void;
  /** Resolves true when the change went through. */
  archive(ids: string[], archived: boolean): Promise<boolean>;
  remove(ids: string[]): void;
  reload(): void;
  search(text: string, signal?: AbortSignal): Promise<unknown>;
  fetchAllTasks(): Promise<Task[]>;
  openTask(task: Task): void;
  deleteTasks(tasks: Task[]): void;
  openBell(): void;
  openSettings?(): void;
  shareChat?(c: Conversation): void;
  copyChat?(c: Conversation, form: 'text' | 'markdown'): void;
  /** An item of the account or settings menu. */
  runMenu?(a: MenuAction): void;
  openSkills?(): void;
  openFilms?(): void;
  openProjectPage?(p: Project): void;
  /** An item of a place's "more" menu; no project means Everyday chats. */
  openPlace?(p: Project | null, item: PlaceItem): void;
}

export interface ScheduleEntry {
  id: string;
  name?: string;
}

export interface SidebarProps {
  collapsed: boolean;
  onToggle(): void;
  searchRef: RefObject<HTMLInputElement | null>;
  projects: Project[];
  activeProjectId: string | null;
  conversations: Conversation[];
  everyday: Conversation[];
  archived: Conversation[];
  openId: string | null;
  listFailed: boolean;
  tasks: Task[];
  taskTotal: number;
  bellCount: number;
  actions: SidebarActions;
  /** Opens the files browser for all projects, or for the project given. */
  onAllFiles?: (project?: Project) => void;
  user?: AccountUser | null;
  updateReady?: boolean;
  bell?: BellFeed;
  /** The enabled packs' entries, filled in by the packs feature through the app. */
  packEntries?: (collapsed: boolean) => ReactNode;
  syncNote?: SyncNote | null;
  onSyncRetry?: () => void;
  schedules?: ScheduleEntry[];
  /** The Scheduled section's list, drawn by the schedules feature through the app. */
  scheduleList?: ReactNode;
  /** Rises each time something asks to open the Scheduled section. */
  scheduledAsk?: number;
  /** Offered while the trading pack is on: makes the morning brief schedule from its template. */
  onMorningBrief?: () => void;
}

export function Sidebar(props: SidebarProps) {
  const { actions, projects, activeProjectId, openId } = props;
  const confirm = useConfirm();
  const search = useChatSearch(actions.search);
  const undo = useUndoToast();
  const selection = useSelection();
  const { selecting, selected, setSelected, toggle, reset } = selection;
  const [archivedOpen, setArchivedOpen] = useState(false);
  const [menuAt, setMenuAt] = useState<ContextMenuAt | null>(null);
  const [scheduledOpen, setScheduledOpen] = useState(false);
  const [renameId, setRenameId] = useState<string | null>(null);
  const scheduledAsk = props.scheduledAsk ?? 0;
  useEffect(() => {
    if (scheduledAsk > 0) setScheduledOpen(true);
  }, [scheduledAsk]);
  const closeMenu = useCallback(() => setMenuAt(null), []);
  const renameStarted = useCallback(() => setRenameId(null), []);
  const runMenu = (a: MenuAction) => {
    if (actions.runMenu) actions.runMenu(a);
    else if (a.do === 'settings') actions.openSettings?.();
  };

  // Selections belong to one project's lists.
  useEffect(reset, [activeProjectId, reset]);

  const seen = readSeenMap();
  const general = projects.find((p) => p.is_general);
  const activeIsGeneral = !activeProjectId || general?.id === activeProjectId;
  const chats = activeIsGeneral ? props.conversations : props.everyday;

  const archive = async (ids: string[]) => {
    setSelected([]);
    if (await actions.archive(ids, true)) undo.show(ids);
  };
  const remove = async (list: Conversation[]) => {
    if (!(await confirm(deleteChatsConfirm(list.map((c) => c.title))))) return;
    reset();
    actions.remove(list.map((c) => c.id));
  };
  const rowActions: ChatRowActions = {
    open: actions.open,
    rename: actions.rename,
    move: actions.move,
    archive: (ids) => void archive(ids),
    remove: (list) => void remove(list),
    contextMenu: (chat, x, y, opener) => setMenuAt({ chat, x, y, opener }),
  };
  const row = (c: Conversation) => (
    <ChatRow
      key={c.id}
      chat={c}
      active={c.id === openId}
      mark={conversationBadge(c, props.tasks, typeof seen[c.id] === 'number' ? seen[c.id] : null, openId)}
      targets={moveTargets(projects, c.project_id ?? activeProjectId)}
      selecting={selecting}
      selected={selected.includes(c.id)}
      onSelect={toggle}
      actions={rowActions}
      renameAsked={renameId === c.id}
      onRenameStarted={renameStarted}
    />
  );

  const bell = <NotificationsBell count={props.bellCount} collapsed={props.collapsed} feed={props.bell ?? EMPTY_FEED} onOpen={actions.openBell} />;
  const logo = <img className="sidebar-logo" src={korviLogo} alt="Korvi" width={22} height={22} />;
  const allFiles = (cls: string, icon: number) =>
    props.onAllFiles && (
      <button type="button" className={cls === 'icon-btn' ? 'icon-btn' : `kc-plain ${cls}`} aria-label="All files" title={ALL_FILES_TITLE} data-tour="sidebar-all-files" onClick={() => props.onAllFiles?.()}>
        <Files size={icon} aria-hidden="true" /> {cls === 'icon-btn' ? null : 'All files'}
      </button>
    );

  if (props.collapsed)
    return (
      <nav className="sidebar collapsed" aria-label="Sidebar" data-testid="sidebar">
        {logo}
        <button type="button" className="icon-btn" aria-label="Expand sidebar" title="Expand sidebar" onClick={props.onToggle}>
          <PanelLeftOpen size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-btn" aria-label={DESKTOP_TEXT.newChat} title={DESKTOP_TEXT.newChat} onClick={() => actions.newChat()}>
          <SquarePen size={16} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-btn"
          aria-label={DESKTOP_TEXT.search}
          title={DESKTOP_TEXT.search}
          onClick={() => {
            props.onToggle();
            setTimeout(() => props.searchRef.current?.focus(), 60);
          }}
        >
          <Search size={16} aria-hidden="true" />
        </button>
        {props.packEntries?.(true)}
        {allFiles('icon-btn', 16)}
        <span className="sidebar-spacer" />
        <ThemeToggle />
        {bell}
        <AccountMenu user={props.user ?? null} compact run={runMenu} />
      </nav>
    );

  const results = search.result;
  return (
    <nav className="sidebar" aria-label="Sidebar" data-testid="sidebar">
      <div className="sidebar-top">
        {logo}
        <div className="sidebar-search">
          <Search size={13} aria-hidden="true" />
          <input
            className="field"
            ref={props.searchRef}
            type="search"
            aria-label={DESKTOP_TEXT.searchChats}
            placeholder="Search chats"
            value={search.text}
            onChange={(e) => search.setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && search.text) {
                e.stopPropagation();
                search.setText('');
              }
            }}
          />
          {search.text ? (
            <button type="button" className="icon-btn" aria-label="Clear search" onClick={() => search.setText('')}>
              <X size={12} aria-hidden="true" />
            </button>
          ) : (
            <kbd>{KEYS.search}</kbd>
          )}
        </div>
        <button type="button" className="icon-btn" aria-label="Collapse sidebar" title="Collapse sidebar" onClick={props.onToggle}>
          <PanelLeftClose size={16} aria-hidden="true" />
        </button>
      </div>
      <button type="button" className="kc-plain sidebar-item" data-testid="new-chat" onClick={() => actions.newChat()}>
        <SquarePen size={14} aria-hidden="true" /> New chat <kbd>{KEYS.newChat}</kbd>
      </button>
      {actions.openSkills && (
        <button type="button" className="kc-plain sidebar-item" title={SKILLS_TITLE} data-tour="sidebar-skills" onClick={actions.openSkills}>
          <Sparkles size={14} aria-hidden="true" /> Skills library
        </button>
      )}
      {actions.openFilms && featureOn('films') && (
        <button type="button" className="kc-plain sidebar-item" title={FILMS_TITLE} onClick={actions.openFilms}>
          <Clapperboard size={14} aria-hidden="true" /> Films
        </button>
      )}
      {props.packEntries?.(false)}

      <div className="sidebar-scroll">
        {search.searching ? (
          <section className="sidebar-section" aria-label="Results" data-testid="search-results">
            <header className="sidebar-section-head">Results</header>
            {results.state === 'failed' && (
              <p className="sidebar-empty">
                Search didn't work just now.{' '}
                <button type="button" className="link-btn" onClick={search.retry}>
                  Try again
                </button>
              </p>
            )}
            {results.state === 'hits' && results.hits.length === 0 && <p className="sidebar-empty">No chats match “{search.text}”.</p>}
            {results.state === 'hits' &&
              results.hits.map((h) => (
                <button
                  key={h.id}
                  type="button"
                  className="kc-plain search-hit"
                  onClick={() => {
                    search.setText('');
                    actions.openById(h.id);
                  }}
                >
                  <span className="chat-row-title">{chatTitle(h.title)}</span>
                  {h.archived && <span className="tag">Archived</span>}
                  {h.snippet && <span className="search-snippet">{h.snippet}</span>}
                </button>
              ))}
          </section>
        ) : (
          <>
            <section className="sidebar-section" aria-label="Scheduled" data-tour="sidebar-scheduled">
              <button type="button" className="sidebar-section-head toggle" aria-expanded={scheduledOpen} onClick={() => setScheduledOpen(!scheduledOpen)}>
                <CalendarClock size={13} aria-hidden="true" /> Scheduled <span className="count">{props.schedules?.length ?? 0}</span>
              </button>
              {scheduledOpen && props.onMorningBrief && !props.schedules?.some((x) => x.name === MORNING_BRIEF) && (
                <button type="button" className="link-btn" title={MORNING_BRIEF_TITLE} onClick={props.onMorningBrief}>
                  {MORNING_BRIEF}
                </button>
              )}
            </section>
            {allFiles('sidebar-item', 14)}
            <ProjectList
              projects={projects}
              activeId={activeProjectId}
              chats={props.conversations}
              openId={openId}
              renderChat={row}
              onSelect={actions.selectProject}
              onNewChat={(id) => actions.newChat(id)}
              onCreate={actions.createProject}
              onOpenFiles={props.onAllFiles}
              onOpenPage={actions.openProjectPage}
              onPlace={actions.openPlace && ((p, item) => actions.openPlace?.(p, item))}
              onDelete={async (p) => {
                if (await confirm(deleteProjectConfirm(p.name ?? ''))) actions.deleteProject(p);
              }}
            />
            <section className="sidebar-section" aria-label="Chats" data-testid="chat-list">
              <SectionHead
                title="Chats"
                count={chats.length}
                selection={selection}
                extra={
                  actions.openPlace && (
                    <PlaceMenu
                      label="Everyday chats"
                      place="everyday"
                      onPick={(item) => (item === 'files' && props.onAllFiles && general ? props.onAllFiles(general) : actions.openPlace?.(null, item))}
                    />
                  )
                }
              />
              {props.syncNote && (
                <p className={`sync-note ${props.syncNote.tone}`} role="status" data-testid="sync-note">
                  {props.syncNote.line}{' '}
                  {props.syncNote.retry && props.onSyncRetry && (
                    <button type="button" className="link-btn" onClick={props.onSyncRetry}>
                      Try again
                    </button>
                  )}
                </p>
              )}
              <SelectBar total={chats.length} selection={selection} onSelectAll={() => setSelected(chats.map((c) => c.id))}>
                  <button type="button" className="link-btn" title={ARCHIVE_NOTE} disabled={!selected.length} onClick={() => void archive(selected)}>
                    Archive {selected.length}
                  </button>
                  <button
                    type="button"
                    className="link-btn danger"
                    disabled={!selected.length}
                    onClick={() => void remove(chats.filter((c) => selected.includes(c.id)))}
                  >
                    Delete {selected.length}
                  </button>
              </SelectBar>
              {dayGroups(chats).map((g) => (
                <div key={g.label} className="day-group">
                  <h3 className="day-label">{g.label}</h3>
                  {g.chats.map(row)}
                </div>
              ))}
              {props.listFailed ? (
                <p className="sidebar-empty">
                  Your chats couldn't be loaded.{' '}
                  <button type="button" className="link-btn" onClick={actions.reload}>
                    Try again
                  </button>
                </p>
              ) : (
                chats.length === 0 && <p className="sidebar-empty">No chats yet.</p>
              )}
            </section>
            <section className="sidebar-section" aria-label="Archived">
              <button type="button" className="sidebar-section-head toggle" aria-expanded={archivedOpen} onClick={() => setArchivedOpen(!archivedOpen)}>
                <Archive size={13} aria-hidden="true" /> Archived <span className="count">{props.archived.length}</span>
              </button>
              {archivedOpen &&
                (props.archived.length === 0 ? (
                  <p className="sidebar-empty">Nothing archived. {ARCHIVE_NOTE}</p>
                ) : (
                  props.archived.map((c) => (
                    <div key={c.id} className="chat-row archived" data-testid="archived-row">
                      <span className="chat-row-title">{chatTitle(c.title)}</span>
                      <button type="button" className="link-btn" onClick={() => void actions.archive([c.id], false)}>
                        Unarchive
                      </button>
                      <button type="button" className="link-btn danger" onClick={() => void remove([c])}>
                        Delete
                      </button>
                    </div>
                  ))
                ))}
            </section>
          </>
        )}
        {scheduledOpen ? (
          <section className="sidebar-section" aria-label="Schedules" data-testid="schedule-list">
            {props.scheduleList ?? (props.schedules?.length ? (
              props.schedules.map((x) => (
                <p key={x.id} className="chat-row">
                  <span className="chat-row-title">{x.name || 'A schedule'}</span>
                </p>
              ))
            ) : (
              <p className="sidebar-empty">Nothing scheduled yet.</p>
            ))}
          </section>
        ) : (
          <TaskList tasks={props.tasks} total={props.taskTotal} fetchAll={actions.fetchAllTasks} onOpen={actions.openTask} onDelete={actions.deleteTasks} />
        )}
      </div>

      <footer className="sidebar-foot">
        <AccountMenu user={props.user ?? null} compact={false} run={runMenu} />
        <span className="sidebar-spacer" />
        <ThemeToggle />
        {bell}
        <SettingsMenu updateReady={props.updateReady === true} run={runMenu} />
      </footer>

      {menuAt && (
        <ChatContextMenu
          at={menuAt}
          onRename={(c) => setRenameId(c.id)}
          onShare={(c) => actions.shareChat?.(c)}
          onCopy={(c, form) => actions.copyChat?.(c, form)}
          onClose={closeMenu}
        />
      )}
      {undo.toast && (
        <div className="undo-toast" role="status" data-testid="undo-toast">
          <span>
            {undo.toast.text} {ARCHIVE_NOTE}
          </span>
          <button
            type="button"
            className="link-btn"
            onClick={() => {
              const ids = undo.toast?.ids ?? [];
              undo.clear();
              void actions.archive(ids, false);
            }}
          >
            Undo
          </button>
        </div>
      )}
    </nav>
  );
}
