// Video results in the chat: the cloud maker's clip with its actions, and the local maker's clip.
// A clip the page engine can't play shows how to get it instead.

import { useState } from 'react';
import { errorText, mediaUrl } from '../../core/api';
import { api } from '../../core/apiTable';
import { frameShape, videoSizeText } from './videoRules';

export const VIDEO_TEXT = {
  cantPlay: "This video can't play here. Download it to watch it.",
  openInPane: 'Open in pane',
  reveal: 'Show in file manager',
  revealFailed: "Couldn't open the file manager.",
  download: 'Download',
  saved: (name: string) => `Saved to Downloads as ${name}.`,
  saveFailed: "Couldn't save it.",
  makeAnother: 'Make another',
  madeWithAi: 'Made with AI',
  privateTail: ' · Private chat: erased when you close it.',
  keptTail: " · Saved in this chat's files.",
  named: (title: string, seconds: unknown) => `Video: ${title}. ${String(seconds ?? '')} seconds.`,
};

type CardRecord = Record<string, unknown>;
const text = (v: unknown) => (typeof v === 'string' ? v : '');

function Player({ src, label, shape }: { src: string; label: string; shape?: string }) {
  const [broken, setBroken] = useState(false);
  if (broken || !src) return <p className="video-cant-play">{VIDEO_TEXT.cantPlay}</p>;
  return (
    <video
      className="video-player"
      src={src}
      controls
      playsInline
      preload="metadata"
      aria-label={label}
      style={shape ? { aspectRatio: shape } : undefined}
      onError={() => setBroken(true)}
    />
  );
}

export function CloudVideoResultCard({ card, onMakeAnother }: { card: CardRecord; onMakeAnother?: (title: string) => void }) {
  const title = text(card.title);
  const fileId = text(card.file_id);
  const [line, setLine] = useState('');
  const src = text(card.storage_key) ? mediaUrl('uploads', text(card.storage_key)) : '';
  const run = (work: () => Promise<string>, fallback: string) => () =>
    void work().then(setLine, (err) => setLine(errorText(err, fallback)));
  const facts = [card.seconds ? `${String(card.seconds)} s` : '', text(card.resolution), videoSizeText(card.size_bytes)].filter(Boolean).join(' · ');
  return (
    <div className="message-card video-card" role="group" aria-label={`Video: ${title}`} data-testid="video-result">
      <div className="card-lead">{title}</div>
      <Player src={src} label={VIDEO_TEXT.named(title, card.seconds)} shape={frameShape(card.aspect_ratio)} />
      <div className="card-actions">
        <button
          type="button"
          className="btn"
          onClick={() => window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', id: fileId, name: text(card.name) } }))}
        >
          {VIDEO_TEXT.openInPane}
        </button>
        <button type="button" className="btn" onClick={run(async () => (await api.openFile('upload', fileId, true), ''), VIDEO_TEXT.revealFailed)}>
          {VIDEO_TEXT.reveal}
        </button>
        <button
          type="button"
          className="btn"
          onClick={run(async () => VIDEO_TEXT.saved(((await api.saveFile('upload', fileId)) as { name?: string })?.name ?? text(card.name)), VIDEO_TEXT.saveFailed)}
        >
          {VIDEO_TEXT.download}
        </button>
        {onMakeAnother && (
          <button type="button" className="btn" onClick={() => onMakeAnother(title)}>
            {VIDEO_TEXT.makeAnother}
          </button>
        )}
      </div>
      {line && <p role="status">{line}</p>}
      <p className="video-foot">
        {VIDEO_TEXT.madeWithAi}
        {facts ? ` · ${facts}` : ''}
        {card.private === true ? VIDEO_TEXT.privateTail : VIDEO_TEXT.keptTail}
      </p>
    </div>
  );
}

export function LocalVideoResultCard({ card }: { card: CardRecord }) {
  const title = text(card.title);
  const src = text(card.storage_key) ? mediaUrl('uploads', text(card.storage_key)) : '';
  return (
    <div className="message-card video-card" data-testid="video-result">
      <div className="card-lead">{title}</div>
      <Player src={src} label={VIDEO_TEXT.named(title, card.seconds)} />
      <p className="video-foot">
        Video · {String(card.seconds ?? '')} s{text(card.name) ? ` · saved in this project's files as ${text(card.name)}` : ''}
      </p>
    </div>
  );
}

export function VideoResultCard({ card, onMakeAnother }: { card: CardRecord; onMakeAnother?: (title: string) => void }) {
  return card.source === 'cloud' ? <CloudVideoResultCard card={card} onMakeAnother={onMakeAnother} /> : <LocalVideoResultCard card={card} />;
}
