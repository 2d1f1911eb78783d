// The open chat's pictures and videos in the workspace panel, newest first, gathered from the
// result cards of its messages.

import { mediaUrl } from '../../core/api';
import { WorkspaceSection } from '../../core/ui';
import './media.css';

type CardRecord = Record<string, unknown>;
export interface CardsMessage {
  cards?: unknown;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function cardsOf(messages: readonly CardsMessage[], type: string): CardRecord[] {
  const out: CardRecord[] = [];
  for (const m of messages) {
    if (!Array.isArray(m.cards)) continue;
    for (const c of m.cards) if (c && typeof c === 'object' && (c as CardRecord).type === type) out.push(c as CardRecord);
  }
  return out.reverse();
}

export interface ChatImage {
  file_id: string;
  name: string;
  storage_key: string;
}

/** The chat's newest 12 images of its image results, newest first. */
export function chatImages(messages: readonly CardsMessage[]): ChatImage[] {
  const out: ChatImage[] = [];
  for (const card of cardsOf(messages, 'image_result')) {
    const images = Array.isArray(card.images) ? (card.images as CardRecord[]) : [];
    for (const i of [...images].reverse()) if (i && text(i.file_id)) out.push({ file_id: text(i.file_id), name: text(i.name), storage_key: text(i.storage_key) });
  }
  return out.slice(0, 12);
}

export function ImagesSection({ messages }: { messages: readonly CardsMessage[] }) {
  const images = chatImages(messages);
  if (!images.length) return null;
  return (
    <WorkspaceSection
      id="images"
      defaultOpen={false}
      title={
        <>
          Images <span className="count-pill">{images.length}</span>
        </>
      }
    >
      <div className="ws-image-strip" data-testid="ws-images">
        {images.map((i) => (
          <button
            key={i.file_id}
            type="button"
            className="kc-plain ws-image"
            title={`View ${i.name}`}
            aria-label={`View ${i.name}`}
            onClick={() => window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', id: i.file_id, name: i.name } }))}
          >
            <img src={i.storage_key ? mediaUrl('uploads', i.storage_key) : ''} alt="" />
          </button>
        ))}
      </div>
    </WorkspaceSection>
  );
}

export function VideosSection({ messages }: { messages: readonly CardsMessage[] }) {
  const videos = cardsOf(messages, 'video_result').slice(0, 4);
  if (!videos.length) return null;
  return (
    <WorkspaceSection id="videos" title="Videos">
      <ul className="ws-videos" data-testid="ws-videos">
        {videos.map((v, k) => (
          <li key={k}>
            <video src={text(v.storage_key) ? mediaUrl('uploads', text(v.storage_key)) : undefined} controls preload="metadata" playsInline />
            <span>{`${text(v.title)} · ${String(v.seconds ?? '')} s`}</span>
          </li>
        ))}
      </ul>
    </WorkspaceSection>
  );
}
