// A MIDI result in the chat: its facts, a piano roll of the notes, the tracks and what Korvi wrote,
// with the file opened, shown in the file manager or saved (MIDI files are never viewed in the app).

import { Folder, Music } from 'lucide-react';
import { useMemo, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { notesOf, pianoRoll, ROLL_H, ROLL_W } from './pianoRoll';

const COLOURS = ['var(--kc-accent, #7aa2f7)', 'var(--role-bull, #78c4a0)', 'var(--role-bear, #e5707b)', 'var(--role-info, #c9ccd3)'];

export const MIDI_TEXT = {
  roll: (name: string) => `Piano roll of ${name}`,
  open: 'Open',
  reveal: 'Show in file manager',
  save: 'Save to Downloads',
  saved: (name: string) => `Saved to Downloads as ${name} and shown in the file manager — drag it into your music app.`,
  saveFailed: "Couldn't save it.",
  openFailed: "Couldn't open it.",
};

export function MidiCard({ card }: { card: Record<string, unknown> }) {
  const name = typeof card.name === 'string' ? card.name : 'music.mid';
  const fileId = String(card.file_id ?? '');
  const notes = useMemo(() => notesOf(card.roll), [card.roll]);
  const roll = useMemo(() => pianoRoll(notes, card.beats, card.beats_per_bar, card.drums), [notes, card.beats, card.beats_per_bar, card.drums]);
  const tracks = Array.isArray(card.tracks) ? card.tracks.map(String) : [];
  const lines = Array.isArray(card.lines) ? card.lines.map(String) : [];
  const [status, setStatus] = useState<{ text: string; saved: boolean } | null>(null);
  const [busy, setBusy] = useState(false);

  const act = async (what: 'open' | 'reveal' | 'save') => {
    setBusy(true);
    try {
      if (what === 'save') {
        const reply = (await api.saveFile('upload', fileId)) as { name?: string };
        await api.openFile('upload', fileId, true).catch(() => {});
        setStatus({ text: MIDI_TEXT.saved(reply?.name ?? name), saved: true });
      } else {
        await api.openFile('upload', fileId, what === 'reveal');
        setStatus(null);
      }
    } catch (err) {
      setStatus({ text: errorText(err, what === 'save' ? MIDI_TEXT.saveFailed : MIDI_TEXT.openFailed), saved: false });
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="message-card midi-card" data-testid="midi-card">
      <div className="card-lead">
        <Music size={14} aria-hidden="true" /> {name}
      </div>
      {typeof card.facts === 'string' && <p className="midi-facts">{card.facts}</p>}
      <svg className="midi-roll" viewBox={`0 0 ${ROLL_W} ${ROLL_H}`} role="img" aria-label={MIDI_TEXT.roll(name)} preserveAspectRatio="none">
        {roll.bars.map((x, k) => (
          <line key={`b${k}`} x1={x} x2={x} y1={0} y2={ROLL_H} stroke="currentColor" strokeOpacity={0.2} />
        ))}
        {roll.boxes.map((b, k) => (
          <rect key={k} x={b.x} y={b.y} width={b.w} height={b.h} fill={COLOURS[b.track % COLOURS.length]} />
        ))}
      </svg>
      {tracks.length > 0 && (
        <ul className="midi-legend">
          {tracks.map((t, k) => (
            <li key={k}>
              <span className="midi-swatch" style={{ background: COLOURS[k % COLOURS.length] }} aria-hidden="true" /> {t}
            </li>
          ))}
        </ul>
      )}
      {lines.length > 0 && (
        <ul className="midi-lines">
          {lines.map((l, k) => (
            <li key={k}>{l}</li>
          ))}
        </ul>
      )}
      <div className="card-actions">
        <button type="button" className="btn" disabled={busy || !fileId} onClick={() => void act('open')}>
          {MIDI_TEXT.open}
        </button>
        <button type="button" className="btn" disabled={busy || !fileId} onClick={() => void act('reveal')}>
          {MIDI_TEXT.reveal}
        </button>
        <button type="button" className="btn" disabled={busy || !fileId} onClick={() => void act('save')}>
          {MIDI_TEXT.save}
        </button>
      </div>
      {status && (
        <p className="midi-status" role="status">
          {status.saved && <Folder size={13} aria-hidden="true" />} {status.text}
        </p>
      )}
    </div>
  );
}
