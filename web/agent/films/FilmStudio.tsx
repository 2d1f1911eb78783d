// One film's studio: its head (title, what Korvi is doing, Stop, Close, delete), the problem line,
// the eight stage tabs and the open tab's body.

import { Check, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { type FilmsClient } from './filmsClient';
import { FilmSession, type FilmView } from './filmSession';
import { CutTab, SoundTab } from './FinishTabs';
import { FilmField, type TabProps } from './parts';
import { ElementsTab, LookTab, ScriptTab } from './PlanTabs';
import { ShotsTab, StoryboardTab } from './PictureTabs';
import { duration, TABS, type TabId, tabOf, tabState } from './rules';
import { FILMS_TEXT } from './texts';

function TabBody({ tab, ...props }: TabProps & { tab: TabId }) {
  switch (tab) {
    case 'look':
      return <LookTab {...props} />;
    case 'cast':
      return <ElementsTab {...props} kind="character" />;
    case 'locations':
      return <ElementsTab {...props} kind="location" />;
    case 'storyboard':
      return <StoryboardTab {...props} />;
    case 'shots':
      return <ShotsTab {...props} />;
    case 'sound':
      return <SoundTab {...props} />;
    case 'cut':
      return <CutTab {...props} />;
    default:
      return <ScriptTab {...props} />;
  }
}

export function useFilmSession(client: FilmsClient, filmId: string): { view: FilmView; session: FilmSession } {
  const [view, setView] = useState<FilmView>({ film: null, loadError: '', problem: '', busy: false });
  const session = useMemo(() => new FilmSession(client, filmId, setView), [client, filmId]);
  useEffect(() => {
    session.open();
    return () => session.close();
  }, [session]);
  return { view, session };
}

export function FilmStudio({ client, filmId, onClose, onGone }: { client: FilmsClient; filmId: string; onClose?: () => void; onGone: () => void }) {
  const { view, session } = useFilmSession(client, filmId);
  const { film, busy, problem } = view;
  const stage = film?.stage ?? 'plan';
  const [tab, setTab] = useState<TabId>(tabOf(stage));
  const [confirming, setConfirming] = useState(false);
  useEffect(() => setTab(tabOf(stage)), [stage]);

  if (!film) return <p className="film-opening">{view.loadError || FILMS_TEXT.opening}</p>;
  const act: TabProps['act'] = (method, subPath, body) => session.act(method, subPath, body);
  const title = film.title || FILMS_TEXT.untitled;
  const stopping = film.status === 'stopping';
  const line = stopping ? film.text || FILMS_TEXT.stopping : film.problem || film.text || (film.working ? FILMS_TEXT.busyLine : '');
  const shape = film.aspect_ratio === '9:16' ? 'Vertical' : 'Widescreen';
  return (
    <section className="film-studio" aria-label={FILMS_TEXT.section(title)} data-shape={film.aspect_ratio ?? '16:9'} data-testid="film-studio">
      <header className="film-head">
        <FilmField label={FILMS_TEXT.titleField} value={film.title ?? ''} onSave={(t) => t.trim() && void act('PATCH', '', { title: t.trim() })} />
        <p className="film-stage-line" role="status">
          {film.working && <span className="film-pulse" aria-hidden="true" />}
          {line}
        </p>
        <span className="film-meta">{[duration(film.seconds), film.resolution, `${film.aspect_ratio ?? '16:9'} ${shape.toLowerCase()}`].filter(Boolean).join(' · ')}</span>
        <div className="film-row">
          {film.working && !stopping && (
            <button type="button" className="btn" onClick={() => void act('POST', '/stop', {})}>
              {FILMS_TEXT.stop}
            </button>
          )}
          {onClose && (
            <button type="button" className="btn" onClick={onClose}>
              {FILMS_TEXT.closeStudio}
            </button>
          )}
          {!film.working &&
            (confirming ? (
              <>
                <button type="button" className="btn danger" disabled={busy} onClick={() => void act('DELETE', '').then((ok) => (ok ? onGone() : setConfirming(false)))}>
                  {FILMS_TEXT.confirmDelete}
                </button>
                <button type="button" className="btn" onClick={() => setConfirming(false)}>
                  {FILMS_TEXT.keep}
                </button>
              </>
            ) : (
              <button type="button" className="icon-button" aria-label={FILMS_TEXT.deleteFilm} title={FILMS_TEXT.deleteFilm} onClick={() => setConfirming(true)}>
                <Trash2 size={14} aria-hidden="true" />
              </button>
            ))}
        </div>
      </header>
      {problem && (
        <p className="film-problem" role="alert">
          {problem}
        </p>
      )}
      <div className="film-tabs" role="tablist" aria-label={FILMS_TEXT.stages}>
        {TABS.map((t) => {
          const state = tabState(t.id, stage);
          return (
            <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} className={`kc-plain film-tab-button ${state}`} data-state={state} onClick={() => setTab(t.id)}>
              {state === 'done' && <Check size={12} aria-hidden="true" />} {t.label}
            </button>
          );
        })}
      </div>
      <div role="tabpanel">
        <TabBody tab={tab} film={film} act={act} busy={busy} media={client.media} />
      </div>
    </section>
  );
}
