// The "+" menu: files, a folder, and this chat's skills and connectors.

import { ChevronLeft, FolderPlus, Paperclip, Plus, Plug, Sparkles } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { CLOSE_OVERLAYS_EVENT } from '../../core/overlays';
import { useStoreVersion } from '../../core/stores';
import { Switch } from '../../core/ui';
import { skillKey, type ChatChoicesStore, type PlusData } from './choices';

type View = 'root' | 'skills' | 'connectors';
const WEB_SEARCH = 'web_search';
const PRIVATE_NOTE = 'A private chat keeps nothing, so skills and connectors use the defaults.';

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
  onPickFiles: () => void;
  onPickFolder: () => void;
}

export function PlusMenu({ store, disabled, uploading, privateChat, onPickFiles, onPickFolder }: PlusMenuProps) {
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
    <button type="button" className="menu-back" onClick={() => setView('root')}>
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
              <button type="button" role="menuitem" disabled={uploading} onClick={() => (setOpen(false), onPickFiles())}>
                <Paperclip size={14} aria-hidden="true" /> {uploading ? 'Uploading…' : 'Add files or photos'}
                <span className="menu-hint">⌘U</span>
              </button>
              <button type="button" role="menuitem" onClick={() => (setOpen(false), onPickFolder())}>
                <FolderPlus size={14} aria-hidden="true" /> Add folder
              </button>
              <button type="button" role="menuitem" onClick={() => setView('skills')}>
                <Sparkles size={14} aria-hidden="true" /> Skills <span className="menu-hint">{h.skills}</span>
              </button>
              <button type="button" role="menuitem" onClick={() => setView('connectors')}>
                <Plug size={14} aria-hidden="true" /> Connectors <span className="menu-hint">{h.connectors}</span>
              </button>
              {store.loadFailed && <p className="menu-error">The menu couldn't load. Try again.</p>}
            </>
          )}
          {view === 'skills' && (
            <>
              {back('Skills')}
              {privateChat && <p className="menu-note">{PRIVATE_NOTE}</p>}
              {!data ? (
                <p className="menu-note">Loading…</p>
              ) : (
                <SkillSwitches store={store} data={data} disabled={privateChat} />
              )}
            </>
          )}
          {view === 'connectors' && (
            <>
              {back('Connectors')}
              {privateChat && <p className="menu-note">{PRIVATE_NOTE}</p>}
              {!data ? (
                <p className="menu-note">Loading…</p>
              ) : (
                data.connectors
                  .filter((c) => c.id !== WEB_SEARCH)
                  .map((c) => (
                    <div key={c.id} className="menu-row">
                      <span>
                        {c.name ?? c.id}
                        <small>{c.detail && !c.fixed ? `Connected · ${c.detail}` : 'Connected'}</small>
                      </span>
                      {!c.fixed && (
                        <Switch
                          checked={c.on === true}
                          label={`${c.name ?? c.id} for this chat`}
                          disabled={privateChat}
                          onChange={(on) => store.toggle('connectors', c.id, on)}
                        />
                      )}
                    </div>
                  ))
              )}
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
