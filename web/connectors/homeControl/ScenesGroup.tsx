// Saved looks and the Hue app's scenes: apply, rename, update from how the lights are now, delete,
// save the current look, and a search once the bridge has many scenes.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { useCollapsed } from '../../core/stores';
import { ChevronToggle } from '../../core/ui';
import { homeTexts as T } from './homeText';
import type { HueScene, SavedScene } from './homeTypes';
import { useHomeAction } from './useHomeAction';

const FIRST_SHOWN = 6;
const SEARCH_FROM = 12;

type Said = { said?: string };
type SceneReply = { scene?: { name?: string; lights?: number } };

/** The Hue scenes shown: every match of a search, else all when expanded, else the first few. */
export function shownScenes(scenes: readonly HueScene[], search: string, expanded: boolean): HueScene[] {
  const s = search.trim().toLowerCase();
  if (s) return scenes.filter((x) => `${x.name} ${x.area ?? ''}`.toLowerCase().includes(s));
  return expanded ? [...scenes] : scenes.slice(0, FIRST_SHOWN);
}

function SavedRow({ scene, busy, run }: { scene: SavedScene; busy: boolean; run: ReturnType<typeof useHomeAction>['run'] }) {
  const confirm = useConfirm();
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState(scene.name);
  if (renaming)
    return (
      <form
        className="home-scene"
        data-testid={`scene-${scene.name}`}
        onSubmit={(e) => {
          e.preventDefault();
          setRenaming(false);
          void run('rename', async () => (await api.renameHomeScene(scene.id, name.trim()), null));
        }}
      >
        <input
          className="field"
          autoFocus
          aria-label={T.newName(scene.name)}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Escape') return;
            e.preventDefault();
            e.stopPropagation();
            setName(scene.name);
            setRenaming(false);
          }}
        />
      </form>
    );
  return (
    <div className="home-scene" data-testid={`scene-${scene.name}`}>
      <span className="colour-dots" aria-hidden="true">
        {(scene.swatches ?? []).slice(0, 4).map((c, i) => (
          <span key={i} className="colour-dot" style={{ background: c }} />
        ))}
      </span>
      <span>
        {scene.name} <small className="muted">{T.lights(scene.lights)}</small>
      </span>
      <span className="home-scene-actions">
        <button type="button" className="link-button" disabled={busy} onClick={() => void run('apply', async () => (await api.applyHomeScene<Said>(scene.id))?.said ?? null)}>
          {T.apply}
        </button>
        <button type="button" className="link-button" onClick={() => setRenaming(true)}>
          {T.rename}
        </button>
        <button
          type="button"
          className="link-button"
          title={T.updateTitle}
          disabled={busy}
          onClick={() =>
            void run('update', async () => {
              const r = await api.updateHomeScene<SceneReply>(scene.id);
              return T.updated(r?.scene?.name ?? scene.name, r?.scene?.lights ?? scene.lights);
            })
          }
        >
          {T.updateFromCurrent}
        </button>
        <button
          type="button"
          className="link-button"
          disabled={busy}
          onClick={async () => {
            const ok = await confirm({ title: T.deleteTitle(scene.name), body: T.deleteBody, confirmLabel: T.delete, danger: true });
            if (ok) void run('delete', async () => (await api.deleteHomeScene(scene.id), T.deleted(scene.name)));
          }}
        >
          {T.delete}
        </button>
      </span>
    </div>
  );
}

export function ScenesGroup({ saved, hue, reload }: { saved: readonly SavedScene[]; hue: readonly HueScene[]; reload(): unknown }) {
  const [collapsed, toggle] = useCollapsed('home:Scenes', true);
  const { busy, run, lines } = useHomeAction(reload);
  const [newName, setNewName] = useState('');
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState(false);
  const n = saved.length + hue.length;
  const shown = shownScenes(hue, search, expanded);
  const save = () => {
    const name = newName.trim();
    setNewName('');
    void run('save', async () => {
      const r = await api.saveHomeScene<SceneReply>(name, undefined);
      return T.saved(r?.scene?.name ?? name, r?.scene?.lights ?? 0);
    });
  };
  return (
    <section className="home-group">
      <div className="home-group-head">
        <ChevronToggle collapsed={collapsed} onToggle={toggle} label={T.scenes(n)}>
          <span>{T.scenes(n)}</span>
        </ChevronToggle>
      </div>
      {!collapsed && (
        <div className="home-group-body">
          {saved.length === 0 && <p className="muted small">{T.noSaved}</p>}
          {saved.map((s) => (
            <SavedRow key={s.id} scene={s} busy={busy !== null} run={run} />
          ))}
          <form
            className="home-scene-save"
            onSubmit={(e) => {
              e.preventDefault();
              if (newName.trim() && busy === null) save();
            }}
          >
            <input className="field" placeholder={T.savePlaceholder} aria-label={T.saveLabel} value={newName} onChange={(e) => setNewName(e.target.value)} />
            <button className="kc-btn kc-dark kc-small" type="submit" disabled={!newName.trim() || busy !== null}>
              {T.save}
            </button>
          </form>
          {hue.length > 0 && (
            <>
              <p className="muted small">{T.fromHue}</p>
              {hue.length > SEARCH_FROM && (
                <input className="field" type="search" placeholder={T.searchPlaceholder} aria-label={T.searchLabel} value={search} onChange={(e) => setSearch(e.target.value)} />
              )}
              {shown.map((s) => {
                const area = s.area || T.hueArea;
                return (
                  <div key={s.id} className="home-scene">
                    <span>
                      {s.name}
                      <small className="muted">{` · ${area}`}</small>
                    </span>
                    <button
                      type="button"
                      className="link-button"
                      aria-label={T.applyScene(s.name, area)}
                      disabled={busy !== null}
                      onClick={() => void run('hue', async () => (await api.applyHueScene<Said>(s.id))?.said ?? null)}
                    >
                      {T.apply}
                    </button>
                  </div>
                );
              })}
              {search.trim() && shown.length === 0 && <p className="muted small">{T.noMatch(search.trim())}</p>}
              {!search.trim() && (expanded || shown.length < hue.length) && (
                <button type="button" className="link-button" onClick={() => setExpanded((x) => !x)}>
                  {expanded ? T.showFewer : T.showAll(hue.length)}
                </button>
              )}
            </>
          )}
          {lines}
        </div>
      )}
    </section>
  );
}
