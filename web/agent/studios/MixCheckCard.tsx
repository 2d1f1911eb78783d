// A mix check in the chat: loudness, peaks, range, clipping, mono safety, key and tempo, a rough
// frequency balance and how each platform would play the track.

import { Music } from 'lucide-react';
import { bandBars, clipLevel, keyTempo, type Level, minutesSeconds, monoLevel, monoText, peakLevel, playbackChange, withUnit } from './mixRules';

type CardRecord = Record<string, unknown>;
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export const MIX_TEXT = {
  lead: (name: string, length: string) => `Mix check · ${name} · ${length}`,
  integrated: 'Integrated loudness',
  peak: 'True peak',
  range: 'Loudness range',
  clipped: 'Samples at 0 dBFS',
  mono: 'Mono check',
  keyTempo: 'Key · tempo (estimate)',
  balance: 'Rough frequency balance',
  platform: 'Platform',
  playsAt: 'Plays at',
  yours: 'Your track',
  note: '* Only Spotify and SoundCloud publish their targets; the others are commonly cited values. Measured on this computer; nothing was uploaded.',
  reference: (name: string, lufs: string) => ` Reference: ${name}, ${lufs}.`,
};

function Stat({ label, value, level = 'fine' }: { label: string; value: string; level?: Level }) {
  return (
    <div className={`mix-stat ${level}`} data-level={level}>
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

export function MixCheckCard({ card }: { card: CardRecord }) {
  const report = (card.report ?? {}) as Record<string, unknown>;
  const name = text(card.name);
  const kt = keyTempo(report.key, report.bpm);
  const bars = bandBars(report.bands);
  const summary = Array.isArray(card.summary) ? card.summary.map(String) : [];
  const targets = Array.isArray(card.targets) ? (card.targets as Record<string, unknown>[]) : [];
  const reference = card.reference as { name?: unknown; integrated_lufs?: unknown } | null | undefined;
  const clipped = typeof report.clipped_samples === 'number' ? report.clipped_samples.toLocaleString('en-US') : '--';
  return (
    <div className="message-card studio-card mix-card" data-testid="mix-check">
      <div className="card-lead">
        <Music size={14} aria-hidden="true" /> {MIX_TEXT.lead(name, minutesSeconds(report.duration_s))}
      </div>
      <div className="mix-stats">
        <Stat label={MIX_TEXT.integrated} value={withUnit(report.integrated_lufs, 'LUFS')} />
        <Stat label={MIX_TEXT.peak} value={withUnit(report.true_peak_dbtp, 'dBTP')} level={peakLevel(report.true_peak_dbtp)} />
        <Stat label={MIX_TEXT.range} value={withUnit(report.loudness_range_lu, 'LU')} />
        <Stat label={MIX_TEXT.clipped} value={clipped} level={clipLevel(report.clipped_samples)} />
        <Stat label={MIX_TEXT.mono} value={monoText(report.mono_loss_db)} level={monoLevel(report.mono_loss_db)} />
        {kt && <Stat label={MIX_TEXT.keyTempo} value={kt} />}
      </div>
      {bars.length > 0 && (
        <div className="mix-bands" role="img" aria-label={MIX_TEXT.balance}>
          {bars.map((b) => (
            <div key={b.name} className="mix-band">
              <span className="mix-bar" style={{ height: `${b.height}%` }} />
              <span>{b.name}</span>
            </div>
          ))}
        </div>
      )}
      {summary.length > 0 && (
        <ul className="mix-summary">
          {summary.map((s, k) => (
            <li key={k}>{s}</li>
          ))}
        </ul>
      )}
      {targets.length > 0 && (
        <table className="mix-targets">
          <thead>
            <tr>
              <th>{MIX_TEXT.platform}</th>
              <th>{MIX_TEXT.playsAt}</th>
              <th>{MIX_TEXT.yours}</th>
            </tr>
          </thead>
          <tbody>
            {targets.map((t, k) => (
              <tr key={k}>
                <td>{`${text(t.platform)}${t.official === true ? '' : '*'}`}</td>
                <td>{typeof t.target_lufs === 'number' ? `${t.target_lufs} LUFS` : '--'}</td>
                <td>{playbackChange(t.playback_change_db)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <p className="video-foot">
        {MIX_TEXT.note}
        {reference && text(reference.name) ? MIX_TEXT.reference(text(reference.name), withUnit(reference.integrated_lufs, 'LUFS')) : ''}
      </p>
    </div>
  );
}
