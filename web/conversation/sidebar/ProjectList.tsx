// Projects in the sidebar: the active one first with its newest chats, a filter, the new-project
// form and each project's actions.

import { useState, type ReactNode } from 'react';
import { ChevronDown, ChevronRight, Folder, FolderOpen, MoreHorizontal, Plus, Search, Trash2 } from 'lucide-react';
import { readStorage, removeStorage, writeStorage } from '../../core/stores';
import { PopoverMenu } from '../../core/ui';
import type { Conversation, Project } from '../types';
import { type PlaceItem, placeMenu } from '../chrome/menus';
import { PROJECTS_SHOWN, listedProjects, projectChats } from './groups';
import { PlaceMenu } from './PlaceMenu';

const FOLD_KEY = 'korvi-project-folded:';
const ROW_TITLE = "Click to fold or unfold this project's chats. Double-click opens the project page.";

export interface ProjectListProps {
  projects: Project[];
  activeId: string | null;
  chats: Conversation[];
  openId: string | null;
  renderChat(c: Conversation): ReactNode;
  onSelect(id: string): void;
  onNewChat(projectId: string): void;
  onCreate(name: string, copySkillsFrom: string | null): void;
  onDelete(p: Project): void;
  onOpenPage?(p: Project): void;
  /** The project's skills, memory, connections and sites. */
  onPlace?(p: Project, item: PlaceItem): void;
  /** Opens the files browser for the project. */
  onOpenFiles?(p: Project): void;
}

export function ProjectList(props: ProjectListProps) {
  const { projects, activeId, chats, openId } = props;
  const [filter, setFilter] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(false);
  const [form, setForm] = useState<{ name: string; copy: string } | null>(null);
  const [, setFoldVersion] = useState(0);
  const folded = (id: string) => readStorage(FOLD_KEY + id) === '1';
  const setFolded = (id: string, on: boolean) => {
    if (on) writeStorage(FOLD_KEY + id, '1');
    else removeStorage(FOLD_KEY + id);
    setFoldVersion((v) => v + 1);
  };
  const listed = listedProjects(projects, activeId, filter);
  const shown = expanded || filter ? listed : listed.slice(0, PROJECTS_SHOWN);
  const named = projects.filter((p) => !p.is_general);

  const submit = () => {
    if (!form?.name.trim()) return;
    props.onCreate(form.name.trim(), form.copy || null);
    setForm(null);
  };

  const pickPlace = (p: Project, item: PlaceItem) => {
    if (item === 'page') props.onOpenPage?.(p);
    else if (item === 'files' && props.onOpenFiles) props.onOpenFiles(p);
    else props.onPlace?.(p, item);
  };

  const actions = (p: Project, name: string) => (close: () => void) => (
    <>
      <button className="kc-plain" type="button" role="menuitem" onClick={() => (close(), props.onNewChat(p.id))}>
        New chat here
      </button>
      {placeMenu('project').map((x) => (
        <button className="kc-plain" key={x.item} type="button" role="menuitem" onClick={() => (close(), pickPlace(p, x.item))}>
          {x.label}
        </button>
      ))}
      <button type="button" role="menuitem" className="kc-btn kc-dark kc-danger" onClick={() => (close(), props.onDelete(p))} aria-label={`Delete ${name}`}>
        Delete project
      </button>
    </>
  );

  return (
    <section className="sidebar-section" aria-label="Projects" data-tour="sidebar-projects">
      <header className="sidebar-section-head">
        <span>Projects</span>
        <button type="button" className="icon-btn" aria-label="Filter projects" title="Filter projects" onClick={() => setFilter(filter === null ? '' : null)}>
          <Search size={13} aria-hidden="true" />
        </button>
        <button type="button" className="icon-btn" aria-label="New project" title="New project" onClick={() => setForm({ name: '', copy: '' })}>
          <Plus size={13} aria-hidden="true" />
        </button>
      </header>
      {filter !== null && (
        <input className="field project-filter" aria-label="Filter projects" value={filter} autoFocus onChange={(e) => setFilter(e.target.value)} />
      )}
      {form && (
        <form
          className="project-form"
          onSubmit={(e) => (e.preventDefault(), submit())}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              setForm(null);
            }
          }}
        >
          <input className="field" aria-label="Project name" placeholder="Project name" autoFocus value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          <label>
            Skills
            <select className="field" value={form.copy} onChange={(e) => setForm({ ...form, copy: e.target.value })}>
              <option value="">Start with none</option>
              {named.map((p) => (
                <option key={p.id} value={p.id}>
                  Copy skills from {p.name}
                </option>
              ))}
            </select>
          </label>
          <button className="kc-btn kc-dark kc-small" type="submit" disabled={!form.name.trim()}>
            Create
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setForm(null)}>
            Cancel
          </button>
        </form>
      )}
      {named.length === 0 && !form && <p className="sidebar-empty">Make a project to keep related chats, notes, files and skills together.</p>}
      {shown.map((p) => {
        const name = p.name ?? '';
        const active = p.id === activeId;
        const isFolded = folded(p.id);
        const under = active ? projectChats(chats, isFolded, openId) : [];
        return (
          <div key={p.id} className={`project-block${active ? ' active' : ''}`}>
            <div className="project-row">
              <button
                type="button"
                className="kc-plain project-row-main"
                title={ROW_TITLE}
                aria-expanded={active ? !isFolded : undefined}
                onClick={() => {
                  if (active) return setFolded(p.id, !isFolded);
                  if (isFolded) setFolded(p.id, false);
                  props.onSelect(p.id);
                }}
                onDoubleClick={() => props.onOpenPage?.(p)}
              >
                {active ? <FolderOpen size={13} aria-hidden="true" /> : <Folder size={13} aria-hidden="true" />}
                <span>{name}</span>
                {active && (isFolded ? <ChevronRight size={12} aria-hidden="true" /> : <ChevronDown size={12} aria-hidden="true" />)}
              </button>
              <button type="button" className="icon-btn" aria-label={`New chat in ${name}`} title={`New chat in ${name}`} onClick={() => props.onNewChat(p.id)}>
                <Plus size={12} aria-hidden="true" />
              </button>
              <PlaceMenu label={name} place="project" onPick={(item) => pickPlace(p, item)} />
              <button type="button" className="icon-btn" aria-label={`Delete ${name}`} title={`Delete ${name}`} onClick={() => props.onDelete(p)}>
                <Trash2 size={12} aria-hidden="true" />
              </button>
              <PopoverMenu
                label={`Actions for ${name}`}
                align="right"
                trigger={({ toggle }) => (
                  <button type="button" className="icon-btn" aria-label="Project actions" title={`Actions for ${name}`} onClick={toggle}>
                    <MoreHorizontal size={12} aria-hidden="true" />
                  </button>
                )}
              >
                {actions(p, name)}
              </PopoverMenu>
            </div>
            {active && !isFolded && chats.length === 0 && <p className="sidebar-empty">No chats in {name} yet.</p>}
            {under.map((c) => props.renderChat(c))}
          </div>
        );
      })}
      {!filter && listed.length > PROJECTS_SHOWN && (
        <button type="button" className="link-btn" onClick={() => setExpanded(!expanded)}>
          {expanded ? 'Fewer projects' : 'More projects'}
        </button>
      )}
    </section>
  );
}
