// The films dialog: the list of films with the new-film form, or one film's studio.

import { Clapperboard, Plus, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { type FilmsClient, filmsClient } from './filmsClient';
import { FilmStudio } from './FilmStudio';
import { duration, failureText, lengthLabel, lengthsOffered, stageName } from './rules';
import { FILM_KIND_TEXT, FILMS_TEXT } from './texts';
import type { Film, FilmsStatus } from './types';
import './films.css';

const shortDate = (iso: unknown) => {
  const d = new Date(String(iso ?? ''));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
};

function NewFilmForm({ client, status, onMade, onCancel }: { client: FilmsClient; status: FilmsStatus; onMade: (film: Film) => void; onCancel: () => void }) {
  const [brief, setBrief] = useState('');
  const [seconds, setSeconds] = useState(30);
  const [shape, setShape] = useState('16:9');
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  const start = async () => {
    setStarting(true);
    setError('');
    try {
      onMade(await client.start({ brief: brief.trim(), seconds, aspect_ratio: shape }));
    } catch (err) {
      setError(failureText(err));
    } finally {
      setStarting(false);
    }
  };
  return (
    <form
      className="film-new"
      onSubmit={(e) => {
        e.preventDefault();
        if (brief.trim()) void start();
      }}
    >
      <label>
        {FILMS_TEXT.about}
        <textarea className="field" rows={3} value={brief} placeholder={FILMS_TEXT.aboutPlaceholder} onChange={(e) => setBrief(e.target.value)} />
      </label>
      <p className="film-note">{FILMS_TEXT.aboutHint}</p>
      <label>
        {FILMS_TEXT.length}
        <select className="field" value={seconds} onChange={(e) => setSeconds(Number(e.target.value))}>
          {lengthsOffered(status.max_seconds).map((n) => (
            <option key={n} value={n}>
              {lengthLabel(n)}
            </option>
          ))}
        </select>
      </label>
      <label>
        {FILMS_TEXT.shape}
        <select className="field" value={shape} onChange={(e) => setShape(e.target.value)}>
          <option value="16:9">{FILMS_TEXT.widescreen}</option>
          <option value="9:16">{FILMS_TEXT.vertical}</option>
        </select>
      </label>
      {error && <p role="alert">{error}</p>}
      <div className="film-row">
        <button type="submit" className="primary-button" disabled={starting || !brief.trim()}>
          {starting ? FILMS_TEXT.starting : FILMS_TEXT.write}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {FILMS_TEXT.cancel}
        </button>
      </div>
    </form>
  );
}

export function FilmsPage({ client, onOpen }: { client: FilmsClient; onOpen: (film: Film) => void }) {
  const [films, setFilms] = useState<Film[] | null>(null);
  const [status, setStatus] = useState<FilmsStatus>({ enabled: true });
  const [error, setError] = useState('');
  const [forming, setForming] = useState(false);
  useEffect(() => {
    let live = true;
    void Promise.allSettled([client.list(), client.status()]).then(([list, st]) => {
      if (!live) return;
      if (list.status === 'fulfilled') setFilms(list.value);
      else {
        setFilms([]);
        setError(errorText(list.reason));
      }
      if (st.status === 'fulfilled') setStatus(st.value);
    });
    return () => {
      live = false;
    };
  }, [client]);
  const off = status.enabled === false;
  const offText = status.reason || FILM_KIND_TEXT.film_off;
  return (
    <div className="films-page">
      <div className="film-row films-head">
        <h2>{FILMS_TEXT.title}</h2>
        <button type="button" className="btn" disabled={off} title={off ? offText : undefined} onClick={() => setForming(!forming)}>
          <Plus size={14} aria-hidden="true" /> {FILMS_TEXT.newFilm}
        </button>
      </div>
      {off && <p className="film-note">{offText}</p>}
      {forming && (
        <NewFilmForm
          client={client}
          status={status}
          onCancel={() => setForming(false)}
          onMade={(film) => {
            setForming(false);
            onOpen(film);
          }}
        />
      )}
      {error && <p role="alert">{error}</p>}
      {films === null ? (
        <p>{FILMS_TEXT.loading}</p>
      ) : films.length === 0 && !forming ? (
        <p>{FILMS_TEXT.none}</p>
      ) : (
        <ul className="film-grid">
          {films.map((f) => (
            <li key={f.id}>
              <button type="button" className="kc-plain film-tile" data-testid="film-tile" onClick={() => onOpen(f)}>
                {f.poster?.image_url ? <img src={client.media(f.poster.image_url) ?? ''} alt="" /> : <Clapperboard size={28} aria-hidden="true" />}
                <strong>{f.title || FILMS_TEXT.untitled}</strong>
                <span className="film-meta">
                  {`${duration(f.seconds)} · ${stageName(f.stage)}`}
                  {f.working ? FILMS_TEXT.working : ''}
                </span>
                <span className="film-meta">{FILMS_TEXT.lastEdited(shortDate(f.updated_at))}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function FilmsDialog({ onClose }: { onClose: () => void }) {
  const client = useMemo(() => filmsClient(api.cloudFilms), []);
  const [open, setOpen] = useState<string | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal films-dialog" role="dialog" aria-modal="true" aria-label={FILMS_TEXT.title} data-testid="films-dialog">
        <button type="button" className="icon-button films-close" aria-label={FILMS_TEXT.close} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        {open ? (
          <FilmStudio client={client} filmId={open} onClose={() => setOpen(null)} onGone={() => setOpen(null)} />
        ) : (
          <FilmsPage client={client} onOpen={(f) => setOpen(f.id)} />
        )}
      </div>
    </div>
  );
}
