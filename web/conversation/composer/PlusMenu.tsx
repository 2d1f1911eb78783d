// The "+" menu: files, a folder, and this chat's skills and connectors.

import { ChevronLeft, FolderInput, FolderPlus, Paperclip, Plus, Plug, Sparkles } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { CLOSE_OVERLAYS_EVENT } from '../../core/overlays';
import { useStoreVersion } from '../../core/stores';
import { Switch } from '../../core/ui';
import { KEYS } from '../texts';
import { skillKey, type ChatChoicesStore, type PlusData } from './choices';

type View = 'root' | 'skills' | 'connectors' | 'projects';
const EVERYDAY = 'Everyday chats';
const WEB_SEARCH = 'web_search';
const PRIVATE_NOTE = 'A private chat keeps nothing, so skills and connectors use the defaults.';
const LOAD_FAILED = "The menu couldn't load. Try again.";

/** "{on} of {total} on", "{n} on" when all are on, "None" when there are none. */
export function countHint(flags: readonly boolean[]): string {
  if (flags.length === 0) return 'None';
  const on = flags.filter(Boolean).length;
  return on === flags.length ? `${on} on` : `${on} of ${flags.length} on`;
}

function hints(data: PlusData | null): { skills: string; connectors: string } {
  if (!data) return { skills: '', connectors: '' };
  const web = data.connectors.filter((c) => c.id === WEB_SEARCH);
  return {
    skills: countHint([...web, ...data.skills].map((x) => x.on === true)),
    connectors: countHint(data.connectors.filter((c) => c.id !== WEB_SEARCH).map((c) => c.on === true)),
  };
}

export interface PlusMenuProps {
  store: ChatChoicesStore;
  disabled: boolean;
  uploading: boolean;
  privateChat: boolean;
  /** A chat is open (it can be moved to a project). */
  chatOpen: boolean;
  onPickFiles: () => void;
  onPickFolder: () => void;
  /** Opens Settings at Connectors; false when that could not be done from here. */
  onOpenConnectors?: () => boolean;
  /** Moves the open chat to a project (null: Everyday chats) and reloads the lists. */
  onMoveChat?: (projectId: string | null) => Promise<unknown> | void;
  /** Opens the skills dialog. */
  onManageSkills?: () => void;
}

interface MenuProject {
  id: string | null;
  name: string;
}

function projectsOf(data: PlusData | null): MenuProject[] {
  const list = Array.isArray(data?.projects) ? (data.projects as { id?: unknown; name?: unknown }[]) : [];
  return list.filter((p) => p && typeof p.id === 'string').map((p) => ({ id: p.id as string, name: typeof p.name === 'string' ? p.name : '' }));
}

export function PlusMenu(props: PlusMenuProps) {
  const { store, disabled, uploading, privateChat, onPickFiles, onPickFolder } = props;
  useStoreVersion(store);
  const [open, setOpen] = useState(false);
  const [view, setView] = useState<View>('root');
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const closeStep = () => setView((v) => (v === 'root' ? (setOpen(false), v) : 'root'));
    document.addEventListener('mousedown', outside);
    window.addEventListener(CLOSE_OVERLAYS_EVENT, closeStep);
    return () => {
      document.removeEventListener('mousedown', outside);
      window.removeEventListener(CLOSE_OVERLAYS_EVENT, closeStep);
    };
  }, [open]);

  // Another chat brings a fresh store: an open menu reads it, or it would say "Loading…" for good.
  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => {
    if (openRef.current) void store.read();
  }, [store]);

  const toggleOpen = () => {
    if (!open) {
      setView('root');
      void store.read();
    }
    setOpen(!open);
  };
  const data = store.data;
  const h = hints(data);
  const back = (name: string) => (
    <button type="button" className="kc-menu-item menu-back" onClick={() => setView('root')}>
      <ChevronLeft size={14} aria-hidden="true" /> {name}
    </button>
  );

  return (
    <div className="composer-plus-wrap" ref={box}>
      <button
        type="button"
        className="composer-plus"
        aria-label="Add to this chat"
        title="Add files, skills and connectors"
        aria-expanded={open}
        disabled={disabled}
        onClick={toggleOpen}
      >
        <Plus size={16} aria-hidden="true" />
      </button>
      {open && (
        <div className="plus-menu" role="menu">
          {view === 'root' && (
            <>
              <button className="kc-menu-item" type="button" role="menuitem" disabled={uploading} onClick={() => (setOpen(false), onPickFiles())}>
                <Paperclip size={14} aria-hidden="true" /> {uploading ? 'Uploading…' : 'Add files or photos'}
                <span className="menu-hint">{KEYS.attach}</span>
              </button>
              <button className="kc-menu-item" type="button" role="menuitem" onClick={() => (setOpen(false), onPickFolder())}>
                <FolderPlus size={14} aria-hidden="true" /> Add folder
              </button>
              <button className="kc-menu-item" type="button" role="menuitem" onClick={() => setView('skills')}>
                <Sparkles size={14} aria-hidden="true" /> Skills <span className="menu-hint">{h.skills}</span>
              </button>
              <button className="kc-menu-item" type="button" role="menuitem" onClick={() => setView('connectors')}>
                <Plug size={14} aria-hidden="true" /> Connectors <span className="menu-hint">{h.connectors}</span>
              </button>
              <button
                className="kc-menu-item"
                type="button"
                role="menuitem"
                disabled={!props.chatOpen || privateChat}
                title={!props.chatOpen || privateChat ? 'Start the chat first, then move it.' : undefined}
                onClick={() => setView('projects')}
              >
                <FolderInput size={14} aria-hidden="true" /> Projects{' '}
                <span className="menu-hint">{projectsOf(data).find((p) => p.id === data?.project_id)?.name ?? EVERYDAY}</span>
              </button>
              {store.loadFailed && <p className="menu-error">{LOAD_FAILED}</p>}
            </>
          )}
          {(view === 'skills' || view === 'connectors') && (
            <>
              {back(view === 'skills' ? 'Skills' : 'Connectors')}
              {privateChat && <p className="menu-note">{PRIVATE_NOTE}</p>}
              {/* Without data a failed read would otherwise read "Loading…" for as long as the menu is open. */}
              {!data && !store.loadFailed && <p className="menu-note">Loading…</p>}
              {!data && store.loadFailed && (
                <>
                  <p className="menu-error" role="alert">
                    {LOAD_FAILED}
                  </p>
                  <button type="button" className="link-button" onClick={() => void store.read()}>
                    Try again
                  </button>
                </>
              )}
            </>
          )}
          {view === 'skills' && data && <SkillSwitches store={store} data={data} disabled={privateChat} />}
          {view === 'skills' && props.onManageSkills && (
            <button type="button" className="link-button" onClick={() => (setOpen(false), props.onManageSkills?.())}>
              Manage skills…
            </button>
          )}
          {view === 'connectors' && data && (
            <ConnectorRows store={store} data={data} disabled={privateChat} onOpenConnectors={props.onOpenConnectors} />
          )}
          {view === 'projects' && (
            <>
              {back('Projects')}
              {[{ id: null, name: EVERYDAY }, ...projectsOf(data)].map((p) => (
                <button
                  className="kc-menu-item"
                  key={p.id ?? ''}
                  type="button"
                  role="menuitemradio"
                  aria-checked={(data?.project_id ?? null) === p.id || (p.id === null && !projectsOf(data).some((x) => x.id === data?.project_id))}
                  onClick={() => {
                    setOpen(false);
                    void Promise.resolve(props.onMoveChat?.(p.id)).then(() => store.read());
                  }}
                >
                  {p.name}
                </button>
              ))}
            </>
          )}
          {store.error && (
            <p className="menu-error" role="alert">
              {store.error}
            </p>
          )}
        </div>
      )}
    </div>
  );
}

function SkillSwitches({ store, data, disabled }: { store: ChatChoicesStore; data: PlusData; disabled: boolean }) {
  const web = data.connectors.find((c) => c.id === WEB_SEARCH);
  if (!web && data.skills.length === 0) {
    return <p className="menu-note">No skills are switched on for this place yet. Manage skills to add some.</p>;
  }
  return (
    <>
      {web && (
        <div className="menu-row">
          <span>
            Web search<small>{web.detail || 'Look things up on the web and show sources'}</small>
          </span>
          <Switch checked={web.on === true} label="Web search for this chat" disabled={disabled} onChange={(on) => store.toggle('connectors', WEB_SEARCH, on)} />
        </div>
      )}
      {data.skills.map((s) => {
        const title = s.title ?? s.name ?? '';
        return (
          <div key={skillKey(s)} className="menu-row">
            <span>
              {title}
              {s.summary && <small>{s.summary}</small>}
            </span>
            <Switch checked={s.on === true} label={`${title} for this chat`} disabled={disabled} onChange={(on) => store.toggle('skills', skillKey(s), on)} />
          </div>
        );
      })}
    </>
  );
}

const CONNECTORS_UNREACHABLE = "Connectors couldn't be opened from here. Open Settings, then Connectors.";

interface MenuEntry {
  id?: unknown;
  name?: unknown;
  state?: unknown;
  group?: unknown;
}

function ConnectorRows(props: { store: ChatChoicesStore; data: PlusData; disabled: boolean; onOpenConnectors?: () => boolean }) {
  const { store, data, disabled } = props;
  const [unreachable, setUnreachable] = useState(false);
  const open = () => setUnreachable(!(props.onOpenConnectors?.() ?? false));
  const connected = new Set(data.connectors.map((c) => c.id));
  const featured = (Array.isArray(data.featured) ? (data.featured as MenuEntry[]) : []).filter((f) => !connected.has(String(f.id)));
  const more = (Array.isArray(data.connect) ? (data.connect as MenuEntry[]) : []).filter((c) => c.group !== 'Coming soon');
  const notConnected = (name: unknown, key: string, action: 'soon' | 'connect' | null) => (
    <div key={key} className="menu-row muted">
      <span>
        {String(name ?? '')}
        <small>{action === 'soon' ? 'Soon' : 'Not connected'}</small>
      </span>
      {action === 'connect' && (
        <button type="button" className="kc-btn kc-dark kc-small" onClick={open}>
          Connect
        </button>
      )}
    </div>
  );
  return (
    <>
      {data.connectors
        .filter((c) => c.id !== WEB_SEARCH)
        .map((c) => (
          <div key={c.id} className="menu-row">
            <span>
              {c.name ?? c.id}
              <small>{c.detail && !c.fixed ? `Connected · ${c.detail}` : 'Connected'}</small>
            </span>
            {!c.fixed && (
              <Switch checked={c.on === true} label={`${c.name ?? c.id} for this chat`} disabled={disabled} onChange={(on) => store.toggle('connectors', c.id, on)} />
            )}
          </div>
        ))}
      {featured.map((f, i) => notConnected(f.name, `f${i}`, f.state === 'soon' ? 'soon' : f.state === 'connect' ? 'connect' : null))}
      {more.map((c, i) => notConnected(c.name, `c${i}`, 'connect'))}
      <button type="button" className="link-button" onClick={open}>
        View all connectors
      </button>
      <button type="button" className="link-button" onClick={open}>
        Add a custom connector
      </button>
      {unreachable && <p className="menu-error">{CONNECTORS_UNREACHABLE}</p>}
    </>
  );
}
