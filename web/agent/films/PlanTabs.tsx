// The tabs before anything is drawn: the script and shot list, the film's look, and its cast and
// locations.

import { Lock, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { FilmField, StageApproveBar, type TabProps } from './parts';
import { dialogueText, offers, readDialogue, shotTotals } from './rules';
import { ELEMENT_STATUS, ROLE_TEXT, TAB_TEXT } from './texts';
import type { FilmElement, Shot } from './types';

function ShotRow({ shot, editable, act }: { shot: Shot; editable: boolean; act: TabProps['act'] }) {
  const n = shot.number;
  const save = (body: unknown) => void act('PATCH', `/shots/${n}`, body);
  const field = (name: string, value: string, onSave: (text: string) => void, multiline = false) => (
    <label className="film-shot-field">
      <span>{name}</span>
      <FilmField label={`Shot ${n} ${name}`} value={value} onSave={onSave} disabled={!editable} multiline={multiline} />
    </label>
  );
  return (
    <li className="film-shot-row">
      <span className="film-shot-number">{n}</span>
      {field('Seconds', String(shot.seconds ?? ''), (t) => {
        const v = Math.round(Number(t));
        if (t.trim() !== '' && Number.isFinite(v)) save({ seconds: Math.max(1, v) });
      })}
      {field('Framing', shot.framing ?? '', (t) => save({ framing: t }))}
      {field('Action', shot.action ?? '', (t) => save({ action: t }), true)}
      {field('Dialogue', dialogueText(shot.dialogue), (t) => save({ dialogue: readDialogue(t) }), true)}
      {field('Characters', (shot.characters ?? []).join(', '), (t) =>
        save({ characters: t.split(',').map((c) => c.trim()).filter(Boolean) }),
      )}
      {field('Location', shot.location ?? '', (t) => save({ location: t }))}
      {editable && (
        <button type="button" className="icon-button" aria-label={TAB_TEXT.removeShot} title={TAB_TEXT.removeShot} onClick={() => void act('DELETE', `/shots/${n}`)}>
          <Trash2 size={14} aria-hidden="true" />
        </button>
      )}
    </li>
  );
}

export function ScriptTab({ film, act, busy }: TabProps) {
  const planning = film.stage === 'plan';
  const editable = planning && !film.working;
  const shots = film.shots ?? [];
  return (
    <div className="film-tab">
      {film.logline && <p className="film-logline">{film.logline}</p>}
      {film.script && (
        <details open={planning}>
          <summary>{TAB_TEXT.script}</summary>
          <pre className="film-script">{film.script}</pre>
        </details>
      )}
      <h3>
        {TAB_TEXT.shotList} <span className="film-meta">{shotTotals(shots)}</span>
      </h3>
      <ol className="film-shot-list">
        {shots.map((s) => (
          <ShotRow key={s.number} shot={s} editable={editable} act={act} />
        ))}
      </ol>
      {editable && (
        <button type="button" className="btn" onClick={() => void act('POST', '/shots', { seconds: 5, framing: 'Medium', action: '', dialogue: [] })}>
          {TAB_TEXT.addShot}
        </button>
      )}
      <StageApproveBar film={film} act={act} busy={busy} tab="script" />
    </div>
  );
}

export function LookTab({ film, act, busy }: TabProps) {
  const choosing = film.stage === 'look' && !film.working;
  const [own, setOwn] = useState('');
  const chosen = film.look;
  const listed = (film.looks ?? []).some((l) => l.key && l.key === chosen?.key);
  return (
    <div className="film-tab">
      <p>{TAB_TEXT.lookIntro}</p>
      <div className="film-looks">
        {(film.looks ?? []).map((l) => (
          <div key={l.key} className="film-look-card">
            <strong>
              {l.name} {chosen?.key === l.key && <Lock size={12} aria-label="Chosen" />}
            </strong>
            <p>{l.text}</p>
            {choosing && (
              <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/look', { key: l.key })}>
                {TAB_TEXT.useLook}
              </button>
            )}
          </div>
        ))}
      </div>
      {chosen && !listed && <p className="film-own-look">{`${chosen.name || TAB_TEXT.ownLook}: ${chosen.text ?? ''}`}</p>}
      {choosing && (
        <form
          className="film-words"
          onSubmit={(e) => {
            e.preventDefault();
            if (own.trim()) void act('POST', '/look', { text: own.trim() });
          }}
        >
          <label>
            {TAB_TEXT.describeOwn}
            <input className="field" value={own} placeholder={TAB_TEXT.ownPlaceholder} onChange={(e) => setOwn(e.target.value)} />
          </label>
          <button type="submit" className="btn" disabled={busy || !own.trim()}>
            {TAB_TEXT.useMine}
          </button>
        </form>
      )}
    </div>
  );
}

function ElementCard({ el, kind, during, act, busy, media }: { el: FilmElement; kind: 'character' | 'location'; during: boolean } & Omit<TabProps, 'film'>) {
  const name = el.name ?? '';
  const locked = el.status === 'locked';
  const options = el.options ?? [];
  const refs = el.references?.length
    ? el.references
    : el.picked
      ? [{ role: kind === 'character' ? 'portrait' : 'environment', ...el.picked }]
      : [];
  const plural = kind === 'character' ? 'characters' : 'locations';
  return (
    <div className="film-element" data-testid="film-element">
      <strong>
        {name} {locked && <Lock size={12} aria-hidden="true" />}
      </strong>{' '}
      <span className="film-meta">{ELEMENT_STATUS[el.status ?? ''] ?? ''}</span>
      <label className="film-element-card">
        <span>{kind === 'character' ? TAB_TEXT.characterCard : TAB_TEXT.locationCard}</span>
        <FilmField label={`${name} card`} multiline value={el.card ?? ''} onSave={(card) => void act('PATCH', `/elements/${encodeURIComponent(el.id)}`, { card })} />
      </label>
      <div className="film-pictures">
        {locked
          ? refs.map((r, k) => (
              <figure key={k}>
                <img src={media(r.image_url) ?? ''} alt="" />
                <figcaption>{ROLE_TEXT[r.role ?? ''] ?? 'Reference'}</figcaption>
              </figure>
            ))
          : options.map((o, k) => (
              <button
                key={o.file_id}
                type="button"
                className="kc-plain film-option"
                aria-label={TAB_TEXT.pickOption(k + 1, name)}
                disabled={!during || busy}
                onClick={() => void act('POST', `/elements/${encodeURIComponent(el.id)}/pick`, { file_id: o.file_id })}
              >
                <img src={media(o.image_url) ?? ''} alt="" />
              </button>
            ))}
      </div>
      {during && el.status !== 'making' && !locked && options.length === 0 && (
        <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', `/${plural}/${encodeURIComponent(el.id)}/options`, { count: 3 })}>
          {TAB_TEXT.makeOptions}
        </button>
      )}
      {during && el.status !== 'making' && (options.length > 0 || locked) && offers(el, 'options') && (
        <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', `/${plural}/${encodeURIComponent(el.id)}/options`, { count: 3 })}>
          {TAB_TEXT.makeNewOptions}
        </button>
      )}
    </div>
  );
}

export function ElementsTab({ film, act, busy, media, kind }: TabProps & { kind: 'character' | 'location' }) {
  const list = (kind === 'character' ? film.characters : film.locations) ?? [];
  const during = film.stage === (kind === 'character' ? 'characters' : 'locations') && !film.working;
  return (
    <div className="film-tab">
      {list.length === 0 && <p>{kind === 'character' ? TAB_TEXT.noCharacters : TAB_TEXT.noLocations}</p>}
      {list.map((el) => (
        <ElementCard key={el.id} el={el} kind={kind} during={during} act={act} busy={busy} media={media} />
      ))}
      <StageApproveBar film={film} act={act} busy={busy} tab={kind === 'character' ? 'cast' : 'locations'} />
    </div>
  );
}
