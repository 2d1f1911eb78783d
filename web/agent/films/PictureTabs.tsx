// The storyboard (frames, their editor and the slideshow) and the rendered shots with their checks.

import { Check, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { FilmField, StageApproveBar, type TabProps } from './parts';
import { checkNotes, duration, isBusyShot, offers, shotCaption, slideSeconds, stageAtLeast, wasStopped } from './rules';
import { SHOT_STATUS, TAB_TEXT } from './texts';
import type { Shot } from './types';

export function Slideshow({ shots, media, onClose }: { shots: Shot[]; media: TabProps['media']; onClose: () => void }) {
  const [at, setAt] = useState(0);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const shot = shots[at];
  useEffect(() => {
    if (!shot) return;
    const t = setTimeout(() => (at + 1 < shots.length ? setAt(at + 1) : onClose()), slideSeconds(shot) * 1000);
    return () => clearTimeout(t);
  }, [at, shot, shots.length, onClose]);
  if (!shot) return null;
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal film-slideshow" role="dialog" aria-modal="true" aria-label={TAB_TEXT.slideshowName}>
        <img src={media(shot.still?.image_url) ?? ''} alt="" />
        <p aria-live="polite">{shotCaption(shot)}</p>
        <button type="button" className="btn" onClick={onClose}>
          Stop
        </button>
      </div>
    </div>
  );
}

export function StoryboardTab({ film, act, busy, media }: TabProps) {
  const shots = film.shots ?? [];
  const [playing, setPlaying] = useState(false);
  const stopPlaying = useCallback(() => setPlaying(false), []);
  const [open, setOpen] = useState<number | null>(null);
  const during = film.stage === 'storyboard' && !film.working;
  const framed = shots.filter((s) => s.still?.image_url);
  const everyRedraw = shots.length > 0 && shots.every((s) => offers(s, 'redraw'));
  return (
    <div className="film-tab">
      <div className="film-row">
        {framed.length > 0 && (
          <button type="button" className="btn" onClick={() => setPlaying(true)}>
            {TAB_TEXT.slideshow}
          </button>
        )}
        {during && framed.length === 0 && (
          <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/storyboard', {})}>
            {TAB_TEXT.drawStoryboard}
          </button>
        )}
        {during && framed.length > 0 && everyRedraw && (
          <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/storyboard', { shots: shots.map((s) => s.number) })}>
            {TAB_TEXT.drawAgain}
          </button>
        )}
      </div>
      <ol className="film-strip">
        {shots.map((s) => (
          <li key={s.number}>
            <button type="button" className="kc-plain film-frame" aria-label={TAB_TEXT.changeFrame(s.number)} onClick={() => setOpen(open === s.number ? null : s.number)}>
              {s.still?.image_url ? <img src={media(s.still.image_url) ?? ''} alt="" /> : <span className="film-blank" />}
            </button>
            <span className="film-meta">
              {s.number} · {duration(s.seconds)}
              {s.status === 'still_making' ? TAB_TEXT.drawing : ''}
            </span>
            <p>{shotCaption(s)}</p>
            {open === s.number && (
              <div className="film-frame-editor">
                <FilmField label={`Shot ${s.number} Action`} multiline value={s.action ?? ''} disabled={film.stage !== 'storyboard'} onSave={(action) => void act('PATCH', `/shots/${s.number}`, { action })} />
                {offers(s, 'redraw') && (
                  <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/storyboard', { shots: [s.number] })}>
                    {TAB_TEXT.redoFrame}
                  </button>
                )}
              </div>
            )}
          </li>
        ))}
      </ol>
      <StageApproveBar film={film} act={act} busy={busy} tab="storyboard" />
      {playing && <Slideshow shots={framed} media={media} onClose={stopPlaying} />}
    </div>
  );
}

function ShotCard({ film, shot, act, busy, media }: TabProps & { shot: Shot }) {
  const [words, setWords] = useState('');
  const n = shot.number;
  const busyShot = isBusyShot(shot);
  const stopped = busyShot && wasStopped(film);
  const label = stopped ? TAB_TEXT.stopped : (SHOT_STATUS[shot.status ?? ''] ?? 'Waiting');
  const atShots = stageAtLeast(film.stage, 'shots');
  const video = media(shot.video?.video_url);
  const canRedo =
    !film.working && stageAtLeast(film.stage, 'render') && !busyShot && (!!video || shot.status === 'failed' || shot.status === 'refused') && offers(shot, 'redo');
  const canEdit = atShots && !!video && !busyShot && offers(shot, 'edit');
  const versions = Array.isArray(shot.versions) && shot.versions.length ? ` of ${shot.versions.length}` : '';
  return (
    <div className="film-shot-card" data-testid="film-shot">
      {video ? <video src={video} controls preload="metadata" aria-label={`Shot ${n}`} /> : shot.still?.image_url ? <img src={media(shot.still.image_url) ?? ''} alt="" /> : <span className="film-blank" />}
      <strong>Shot {n}</strong>{' '}
      <span className={`film-meta${busyShot && !stopped ? ' working' : ''}`}>{label}</span>
      <p>{shot.text || shotCaption(shot)}</p>
      <ul className="film-check">
        {checkNotes(shot.check).map((note, k) => (
          <li key={k}>
            {shot.check?.passed ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />} {note}
          </li>
        ))}
      </ul>
      <div className="film-row">
        {atShots && video && !busyShot && shot.status !== 'accepted' && (
          <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', `/shots/${n}/accept`, {})}>
            {TAB_TEXT.accept}
          </button>
        )}
        {canRedo && (
          <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', `/shots/${n}/redo`, { note: words.trim() })}>
            {video ? TAB_TEXT.redo : TAB_TEXT.tryAgain}
          </button>
        )}
      </div>
      {canEdit && (
        <form
          className="film-words"
          onSubmit={(e) => {
            e.preventDefault();
            if (words.trim()) void act('POST', `/shots/${n}/edit`, { note: words.trim() }).then((ok) => ok && setWords(''));
          }}
        >
          <input className="field" aria-label={TAB_TEXT.editWordsName(n)} placeholder={TAB_TEXT.editWords} value={words} onChange={(e) => setWords(e.target.value)} />
          <button type="submit" className="btn" disabled={busy || !words.trim()}>
            {TAB_TEXT.edit}
          </button>
        </form>
      )}
      <details>
        <summary>{TAB_TEXT.details}</summary>
        <dl>
          <dt>Framing</dt>
          <dd>{shot.framing}</dd>
          <dt>Camera</dt>
          <dd>{shot.camera}</dd>
          <dt>Action</dt>
          <dd>{shot.action}</dd>
          <dt>Sound</dt>
          <dd>{shot.sound}</dd>
          <dt>Version</dt>
          <dd>{`${shot.version ?? ''}${versions}`}</dd>
        </dl>
      </details>
    </div>
  );
}

export function ShotsTab(props: TabProps) {
  return (
    <div className="film-tab">
      <StageApproveBar film={props.film} act={props.act} busy={props.busy} tab="shots" />
      <div className="film-shot-grid">
        {(props.film.shots ?? []).map((s) => (
          <ShotCard key={s.number} {...props} shot={s} />
        ))}
      </div>
    </div>
  );
}
