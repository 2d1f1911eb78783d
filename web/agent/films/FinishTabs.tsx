// The sound (music, voices, effects) and the cut (versions, timeline, revising, export and sharing).

import { useEffect, useState } from 'react';
import { FilmField, StageApproveBar, type TabProps } from './parts';
import { duration, offers } from './rules';
import { TAB_TEXT } from './texts';
import type { Cut } from './types';

export function SoundTab({ film, act, busy, media }: TabProps) {
  const [mood, setMood] = useState('');
  const usable = ['sound', 'edit', 'done'].includes(film.stage) && !film.working;
  const music = film.sound?.music ?? null;
  const voices = film.sound?.voices ?? [];
  const audio = media(music?.audio_url);
  return (
    <div className="film-tab">
      <h3>{TAB_TEXT.music}</h3>
      <input className="field" aria-label={TAB_TEXT.mood} placeholder={TAB_TEXT.moodPlaceholder} value={mood} disabled={!usable} onChange={(e) => setMood(e.target.value)} />
      {usable && !music && film.stage !== 'sound' && (
        <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/sound', { mood: mood.trim(), music: true })}>
          {TAB_TEXT.makeMusic}
        </button>
      )}
      {usable && music && music.status !== 'making' && offers(music, 'regenerate') && (
        <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/sound', { mood: mood.trim(), music: true })}>
          {TAB_TEXT.regenerate}
        </button>
      )}
      <p className="film-note">{TAB_TEXT.madeToLength(duration(film.seconds))}</p>
      {music?.status === 'making' && <p className="film-meta working">{TAB_TEXT.makingMusic}</p>}
      {audio && <audio src={audio} controls aria-label={TAB_TEXT.musicPlayer} />}
      <h3>{TAB_TEXT.dialogue}</h3>
      {voices.length === 0 ? (
        <p>{TAB_TEXT.noVoices}</p>
      ) : (
        <ul>
          {voices.map((v, k) => (
            <li key={k}>
              {`Shot ${v.shot ?? ''} ${v.who ?? ''}`} <span className="film-meta">{v.status === 'ready' ? 'Ready' : v.status === 'making' ? 'Making' : 'Waiting'}</span>
            </li>
          ))}
        </ul>
      )}
      <h3>{TAB_TEXT.effects}</h3>
      <ul className="film-effects">
        {(film.shots ?? []).map((s) => (
          <li key={s.number}>
            <FilmField label={`Shot ${s.number} sound`} value={s.sound ?? ''} onSave={(sound) => void act('PATCH', `/shots/${s.number}`, { sound })} />
          </li>
        ))}
      </ul>
      <p className="film-note">{TAB_TEXT.mixNote(film.sound?.mix_lufs)}</p>
      <StageApproveBar film={film} act={act} busy={busy} tab="sound" mood={mood} />
    </div>
  );
}

function shownCut(cuts: readonly Cut[], chosen: number | null): Cut | undefined {
  const newestFirst = [...cuts].sort((a, b) => b.version - a.version);
  return newestFirst.find((c) => c.version === chosen) ?? newestFirst.find((c) => c.status === 'ready') ?? newestFirst[0];
}

function ShareBox({ cut, act, busy }: { cut: Cut; act: TabProps['act']; busy: boolean }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1600);
    return () => clearTimeout(t);
  }, [copied]);
  const url = cut.share?.url;
  return (
    <div className="film-share">
      <h3>{TAB_TEXT.share}</h3>
      {url ? (
        <>
          <code>{url}</code>
          <button type="button" className="btn" onClick={() => void navigator.clipboard?.writeText(url).then(() => setCopied(true), () => {})}>
            {copied ? TAB_TEXT.copied : TAB_TEXT.copyLink}
          </button>
          <button type="button" className="btn" disabled={busy} onClick={() => void act('DELETE', '/share')}>
            {TAB_TEXT.stopSharing}
          </button>
        </>
      ) : (
        <>
          <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/share', {})}>
            {TAB_TEXT.makeShare}
          </button>
          <p className="film-note">{TAB_TEXT.shareNote}</p>
        </>
      )}
    </div>
  );
}

export function CutTab({ film, act, busy, media }: TabProps) {
  const cuts = film.cuts ?? [];
  const [chosen, setChosen] = useState<number | null>(null);
  const [words, setWords] = useState('');
  const cut = shownCut(cuts, chosen);
  const editable = (film.stage === 'edit' || film.stage === 'done') && !film.working;
  const vertical = film.aspect_ratio === '9:16';
  const download = (fileId: unknown) => media(`/v1/files/${String(fileId ?? '')}/download`);
  const player = cut?.status === 'ready' ? media(cut.video_url) : null;
  return (
    <div className="film-tab">
      {!cut && <p>{TAB_TEXT.noCut}</p>}
      {cut && (
        <>
          {player && <video src={player} controls preload="metadata" aria-label={`${film.title ?? ''}, v${cut.version}`} />}
          {cut.status === 'making' && <p className="film-meta working">{TAB_TEXT.puttingTogether(cut.version)}</p>}
          <div className="film-row" aria-label={TAB_TEXT.versions}>
            {TAB_TEXT.versions}
            {[...cuts]
              .sort((a, b) => b.version - a.version)
              .map((c) => (
                <button key={c.version} type="button" className={`chip${c.version === cut.version ? ' active' : ''}`} onClick={() => setChosen(c.version)}>
                  v{c.version}
                </button>
              ))}
          </div>
        </>
      )}
      <h3>{TAB_TEXT.timeline}</h3>
      <ol className="film-timeline">
        {(film.shots ?? []).map((s) => (
          <li key={s.number} style={{ flexGrow: Math.max(1, Number(s.seconds) || 1) }}>
            {s.still?.image_url && <img src={media(s.still.image_url) ?? ''} alt="" />}
            <span>{s.number}</span>
            <FilmField
              label={`Shot ${s.number} ${TAB_TEXT.length}`}
              value={String(s.seconds ?? '')}
              disabled={!editable}
              onSave={(t) => {
                const v = Math.round(Number(t));
                if (t.trim() !== '' && Number.isFinite(v)) void act('PATCH', `/shots/${s.number}`, { seconds: Math.max(1, v) });
              }}
            />
            <label>
              {TAB_TEXT.intoNext}
              <select className="field" value={s.transition ?? 'cut'} disabled={!editable} onChange={(e) => void act('PATCH', `/shots/${s.number}`, { transition: e.target.value })}>
                <option value="cut">Cut</option>
                <option value="fade">Fade</option>
                <option value="dip">Dip to black</option>
              </select>
            </label>
          </li>
        ))}
      </ol>
      {editable && (
        <>
          <form
            className="film-words"
            onSubmit={(e) => {
              e.preventDefault();
              if (words.trim()) void act('POST', '/revise', { text: words.trim() }).then((ok) => ok && setWords(''));
            }}
          >
            <input className="field" aria-label={TAB_TEXT.reviseName} placeholder={TAB_TEXT.revisePlaceholder} value={words} onChange={(e) => setWords(e.target.value)} />
            <button type="submit" className="btn" disabled={busy || !words.trim()}>
              {TAB_TEXT.revise}
            </button>
          </form>
          {cuts.length > 0 && (
            <p>
              <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/assemble', {})}>
                {TAB_TEXT.again}
              </button>{' '}
              <span className="film-note">{TAB_TEXT.againNote}</span>
            </p>
          )}
        </>
      )}
      {cut?.status === 'ready' && (
        <>
          <div className="film-export">
            <h3>{TAB_TEXT.exportTitle}</h3>
            <a href={download(cut.file_id) ?? undefined} download>
              {vertical ? TAB_TEXT.mp4Vertical : TAB_TEXT.mp4Wide}
            </a>
            {!vertical && cut.vertical?.file_id && (
              <a href={download(cut.vertical.file_id) ?? undefined} download>
                {TAB_TEXT.mp4Vertical}
              </a>
            )}
            {!vertical && !cut.vertical?.file_id && editable && (
              <button type="button" className="btn" disabled={busy} onClick={() => void act('POST', '/assemble', { vertical: true })}>
                {TAB_TEXT.makeVertical}
              </button>
            )}
          </div>
          <ShareBox cut={cut} act={act} busy={busy} />
        </>
      )}
      <StageApproveBar film={film} act={act} busy={busy} tab="cut" />
    </div>
  );
}
