// Picture jobs in the chat: the estimate the user approves, the line that follows the job, and the
// result grid with copy, view, save, edit-again and the follow-ups (variations, upscaling).

import { Check, Image as ImageIcon, Loader2, X } from 'lucide-react';
import { useState } from 'react';
import { mediaUrl } from '../../core/api';
import { api } from '../../core/apiTable';
import { copyImage } from '../../core/bridge';
import { track } from '../../core/usage';
import { TASKS_CHANGED } from '../tasks/TaskCards';
import { imageWhat, withoutStatus } from './jobRules';
import { useJobStart } from './useJobStart';

type CardRecord = Record<string, unknown>;
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export const IMAGE_TEXT = {
  lead: 'Picture',
  what: 'What',
  makeIt: 'Make it',
  notNow: 'Not now',
  couldntStart: "Couldn't start.",
  making: 'Making it… it appears here in a few seconds.',
  notMade: 'Not made.',
  madeBelow: (t: string) => `Made “${t}” (below).`,
  notMadeBelow: (t: string) => `“${t}” wasn't made (see below).`,
  makingTitle: (t: string) => `Making “${t}”…`,
  select: (name: string) => `Select ${name}`,
  copy: 'Copy image',
  copied: 'Image copied.',
  copyFailed: "Couldn't copy the image.",
  view: 'View',
  save: 'Save',
  saved: (name: string) => `Saved to Downloads as ${name}.`,
  saveFailed: "Couldn't save it.",
  editAgain: 'Edit again',
  goAhead: 'Go ahead',
  cancel: 'Cancel',
  onItsWay: (label: string) => `${label}: on its way.`,
  failed: "That didn't work.",
  privateFoot: 'Private chat: erased when you close it.',
  keptFoot: "Saved in this chat's files.",
};

export function ImageEstimateCard({ card, messageId, index, onStarted }: { card: CardRecord; messageId: string; index: number; onStarted?: () => void }) {
  const { status, setStatus, starting, error, start } = useJobStart(
    card.status,
    async () => void (await api.startImages(messageId, index)),
    (err) => withoutStatus(err, IMAGE_TEXT.couldntStart),
    onStarted,
  );
  return (
    <div className="message-card studio-card" data-testid="image-estimate">
      <div className="card-lead">
        <ImageIcon size={14} aria-hidden="true" /> {IMAGE_TEXT.lead}
      </div>
      <strong>{text(card.title)}</strong>
      <p className="studio-fact">
        <span>{IMAGE_TEXT.what}</span> {imageWhat(card)}
      </p>
      {status === 'waiting' ? (
        <div className="card-actions">
          <button type="button" className="primary-button" disabled={starting} onClick={() => void start()}>
            {starting && <Loader2 size={13} className="spin" aria-hidden="true" />} {IMAGE_TEXT.makeIt}
          </button>
          <button type="button" className="btn" disabled={starting} onClick={() => setStatus('cancelled')}>
            {IMAGE_TEXT.notNow}
          </button>
        </div>
      ) : status === 'started' ? (
        <p role="status">
          <Loader2 size={13} className="spin" aria-hidden="true" /> {IMAGE_TEXT.making}
        </p>
      ) : (
        <p>{IMAGE_TEXT.notMade}</p>
      )}
      {error && <p role="alert">{error}</p>}
    </div>
  );
}

export function ImageStartedCard({ card }: { card: CardRecord }) {
  const title = text(card.title);
  const status = text(card.status);
  return (
    <div className="message-card studio-card studio-line" data-testid="image-started">
      {status === 'done' ? (
        <>
          <Check size={13} aria-hidden="true" /> {IMAGE_TEXT.madeBelow(title)}
        </>
      ) : status === 'failed' ? (
        <>
          <X size={13} aria-hidden="true" /> {IMAGE_TEXT.notMadeBelow(title)}
        </>
      ) : (
        <>
          <Loader2 size={13} className="spin" aria-hidden="true" /> {IMAGE_TEXT.makingTitle(title)}
        </>
      )}
    </div>
  );
}

export interface ResultImage {
  file_id: string;
  name: string;
  storage_key: string;
}

export function resultImages(card: CardRecord): ResultImage[] {
  if (!Array.isArray(card.images)) return [];
  return card.images
    .filter((i): i is Record<string, unknown> => typeof i === 'object' && i !== null && typeof (i as ResultImage).file_id === 'string')
    .map((i) => ({ file_id: String(i.file_id), name: text(i.name) || 'image.png', storage_key: text(i.storage_key) }));
}

const FOLLOW_UPS = [
  { action: 'variations', button: 'Make variations', label: 'Variations' },
  { action: 'upscale_2k', button: '2K', label: 'Upscale to 2K' },
  { action: 'upscale_4k', button: '4K', label: 'Upscale to 4K' },
] as const;

export function ImageResultCard({
  card,
  messageId,
  index,
  onEdit,
  onStarted,
}: {
  card: CardRecord;
  messageId: string;
  index: number;
  onEdit?: (fileId: string) => void;
  onStarted?: () => void;
}) {
  const images = resultImages(card);
  const [selected, setSelected] = useState(0);
  const [line, setLine] = useState('');
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState<(typeof FOLLOW_UPS)[number] | null>(null);
  const image = images[Math.min(selected, images.length - 1)];
  const src = (i: ResultImage) => (i.storage_key ? mediaUrl('uploads', i.storage_key) : '');

  const run = async (work: () => Promise<string>, fallback: string) => {
    setBusy(true);
    try {
      setLine(await work());
    } catch (err) {
      setLine(withoutStatus(err, fallback));
    } finally {
      setBusy(false);
    }
  };
  const copy = () =>
    run(async () => {
      if (!(await copyImage(src(image)))) return IMAGE_TEXT.copyFailed;
      track('reply.copied', { what: 'image' });
      return IMAGE_TEXT.copied;
    }, IMAGE_TEXT.copyFailed);
  const followUp = (f: (typeof FOLLOW_UPS)[number], confirm: boolean) =>
    run(async () => {
      await api.imageFollowUp(messageId, index, f.action, image.file_id, confirm);
      if (!confirm) {
        setAsking(f);
        return '';
      }
      setAsking(null);
      window.dispatchEvent(new Event(TASKS_CHANGED));
      onStarted?.();
      return IMAGE_TEXT.onItsWay(f.label);
    }, IMAGE_TEXT.failed);

  if (!image) return null;
  return (
    <div className="message-card studio-card image-result" data-testid="image-result">
      <strong>{text(card.title)}</strong>
      <div className={`image-grid count-${Math.min(images.length, 4)}`}>
        {images.map((i, k) => (
          <button key={i.file_id} type="button" className={`kc-plain image-tile${k === selected ? ' selected' : ''}`} aria-label={IMAGE_TEXT.select(i.name)} aria-pressed={k === selected} onClick={() => setSelected(k)}>
            <img src={src(i)} alt={i.name} />
          </button>
        ))}
      </div>
      <div className="card-actions">
        <button type="button" className="btn" disabled={busy} onClick={() => void copy()}>
          {IMAGE_TEXT.copy}
        </button>
        <button
          type="button"
          className="btn"
          onClick={() => window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', id: image.file_id, name: image.name } }))}
        >
          {IMAGE_TEXT.view}
        </button>
        <button
          type="button"
          className="btn"
          disabled={busy}
          onClick={() =>
            void run(async () => IMAGE_TEXT.saved(((await api.saveFile('upload', image.file_id)) as { name?: string })?.name ?? image.name), IMAGE_TEXT.saveFailed)
          }
        >
          {IMAGE_TEXT.save}
        </button>
        {onEdit && (
          <button type="button" className="btn" onClick={() => onEdit(image.file_id)}>
            {IMAGE_TEXT.editAgain}
          </button>
        )}
      </div>
      <div className="card-actions">
        {FOLLOW_UPS.map((f) => (
          <button key={f.action} type="button" className="btn" disabled={busy} onClick={() => void followUp(f, false)}>
            {f.button}
          </button>
        ))}
      </div>
      {asking && (
        <div className="studio-confirm" role="group" aria-label={asking.label}>
          <span>{asking.label}</span>
          <button type="button" className="primary-button" disabled={busy} onClick={() => void followUp(asking, true)}>
            {IMAGE_TEXT.goAhead}
          </button>
          <button type="button" className="btn" disabled={busy} onClick={() => setAsking(null)}>
            {IMAGE_TEXT.cancel}
          </button>
        </div>
      )}
      {line && <p role="status">{line}</p>}
      <p className="video-foot">{card.private === true ? IMAGE_TEXT.privateFoot : IMAGE_TEXT.keptFoot}</p>
    </div>
  );
}
