// The sidebar: search, new chat, projects, the chats by day, the archived list, recent tasks and the
// footer with the bell. It holds view state only; every change goes through the main screen.

import { useCallback, useEffect, useState, type RefObject } from 'react';
import { Archive, Bell, Files, PanelLeftClose, PanelLeftOpen, Search, Settings, SquarePen, X } from 'lucide-react';
import { useConfirm } from '../../core/confirm';
import { ThemeToggle } from '../../core/ui';
import { moveTargets } from '../taskTexts';
import { DESKTOP_TEXT, KEYS } from '../texts';
import type { Conversation, Project, Task } from '../types';
import { ChatContextMenu, type ContextMenuAt } from './ChatContextMenu';
import { ChatRow, type ChatRowActions } from './ChatRow';
import { conversationBadge, readSeenMap } from './chatMark';
import { deleteChatsConfirm, deleteProjectConfirm } from './confirms';
import { bellBadge, chatTitle, dayGroups } from './groups';
import { ProjectList } from './ProjectList';
import { SectionHead, SelectBar, useSelection } from './Selection';
import { TaskList } from './TaskList';
import { useChatSearch } from './useChatSearch';
import { useUndoToast } from './useUndoToast';
import './sidebar.css';

const ARCHIVE_NOTE = 'Archived chats stay saved. Delete is what forgets.';
const ALL_FILES_TITLE = 'Every file you added and everything Korvi made, across your projects';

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
  search(text: string): Promise<unknown>;
  fetchAllTasks(): Promise<Task[]>;
  openTask(task: Task): void;
  deleteTasks(tasks: Task[]): void;
  openBell(): void;
  openSettings?(): void;
  shareChat?(c: Conversation): void;
  copyChat?(c: Conversation, form: 'text' | 'markdown'): void;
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
  const closeMenu = useCallback(() => setMenuAt(null), []);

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
    contextMenu: (chat, x, y) => setMenuAt({ chat, x, y }),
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
    />
  );

  const bell = (
    <button
      type="button"
      className="icon-btn bell"
      data-testid="bell"
      aria-label={`${props.bellCount} items waiting for you`}
      title={props.collapsed ? `${props.bellCount} waiting for you` : undefined}
      onClick={actions.openBell}
    >
      <Bell size={15} aria-hidden="true" />
      {props.bellCount > 0 && <span className="badge">{bellBadge(props.bellCount)}</span>}
    </button>
  );

  if (props.collapsed)
    return (
      <nav className="sidebar collapsed" aria-label="Sidebar" data-testid="sidebar">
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
        {props.onAllFiles && (
          <button type="button" className="icon-btn" aria-label="All files" title={ALL_FILES_TITLE} onClick={() => props.onAllFiles?.()}>
            <Files size={16} aria-hidden="true" />
          </button>
        )}
        <span className="sidebar-spacer" />
        <ThemeToggle />
        {bell}
      </nav>
    );

  const results = search.result;
  return (
    <nav className="sidebar" aria-label="Sidebar" data-testid="sidebar">
      <div className="sidebar-top">
        <div className="sidebar-search">
          <Search size={13} aria-hidden="true" />
          <input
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
      <button type="button" className="sidebar-item" data-testid="new-chat" onClick={() => actions.newChat()}>
        <SquarePen size={14} aria-hidden="true" /> New chat <kbd>{KEYS.newChat}</kbd>
      </button>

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
                  className="search-hit"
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
            {props.onAllFiles && (
              <button type="button" className="sidebar-item" title={ALL_FILES_TITLE} data-tour="sidebar-all-files" onClick={() => props.onAllFiles?.()}>
                <Files size={14} aria-hidden="true" /> All files
              </button>
            )}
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
              onDelete={async (p) => {
                if (await confirm(deleteProjectConfirm(p.name ?? ''))) actions.deleteProject(p);
              }}
            />
            <section className="sidebar-section" aria-label="Chats" data-testid="chat-list">
              <SectionHead title="Chats" count={chats.length} selection={selection} />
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
        <TaskList tasks={props.tasks} total={props.taskTotal} fetchAll={actions.fetchAllTasks} onOpen={actions.openTask} onDelete={actions.deleteTasks} />
      </div>

      <footer className="sidebar-foot">
        <ThemeToggle />
        {bell}
        {actions.openSettings && (
          <button type="button" className="icon-btn" aria-label="Settings" title="Settings" data-tour="settings-menu" onClick={actions.openSettings}>
            <Settings size={15} aria-hidden="true" />
          </button>
        )}
      </footer>

      {menuAt && (
        <ChatContextMenu
          at={menuAt}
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
