// How an image or video job reads on its estimate card, and where a cloud video job stands.

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

function startTail(image: unknown): string {
  const name = text((image as { name?: unknown } | null | undefined)?.name);
  return name ? `, starting from ${name}` : '';
}

export function imageWhat(card: Record<string, unknown>): string {
  const count = Math.max(1, num(card.count));
  const size = String(card.size ?? '') === '512' ? '512 px' : text(card.size) || String(card.size ?? '');
  let out = `${plural(count, 'image')} at ${size}`;
  if (text(card.aspect_ratio)) out += `, ${text(card.aspect_ratio)}`;
  if (card.edit === true) out += count === 1 ? ', from your attached image' : ', from your attached images';
  return out;
}

export function cloudVideoWhat(card: Record<string, unknown>): string {
  const parts = [
    card.seconds ? plural(num(card.seconds), 'second') : '',
    text(card.resolution),
    text(card.aspect_ratio),
    card.audio === false ? 'no sound' : 'with sound',
  ].filter(Boolean);
  return parts.join(' · ') + startTail(card.image);
}

export function localVideoWhat(card: Record<string, unknown>): string {
  const shape = card.ratio === '720:1280' ? 'portrait' : 'landscape';
  return `${num(card.seconds)}-second ${shape} video${startTail(card.image)}`;
}

export const VIDEO_STEPS = ['Queued', 'Making your video', 'Saving'] as const;
export type VideoStage = 'queued' | 'making' | 'saving' | 'done' | 'failed' | 'cancelled';

export function readStage(v: unknown): VideoStage {
  return v === 'queued' || v === 'saving' || v === 'done' || v === 'failed' || v === 'cancelled' ? v : 'making';
}

export const isFinalStage = (s: VideoStage) => s === 'done' || s === 'failed' || s === 'cancelled';

/** The progress step a stage stands at, 0 to 2. */
export function stepOf(stage: VideoStage): number {
  return stage === 'queued' ? 0 : stage === 'making' ? 1 : 2;
}

/** An error's message without its "NNN: " status prefix, else the fallback. */
export function withoutStatus(err: unknown, fallback: string): string {
  const message = err instanceof Error ? err.message.replace(/^\d{3}: /, '').trim() : '';
  return message || fallback;
}
