// Voice diagnostics and usage events describe what happened, never what was said: any text a
// detail would carry is replaced by its number of words before it leaves the page.

import { postVoiceEvent } from '../../core/streams';
import { secondsBucket, track } from '../../core/usage';

const TEXT_FIELDS = new Set(['text', 'transcript', 'words', 'heard', 'reply', 'partial', 'final', 'seed', 'draft']);

const countWords = (s: string) => s.trim().split(/\s+/).filter(Boolean).length;

/** A copy of `detail` with every text field turned into a word count (nested records included). */
export function countsNotWords<T extends Record<string, unknown>>(detail: T): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(detail)) {
    if (TEXT_FIELDS.has(key) && typeof value === 'string') out[key] = countWords(value);
    else if (value && typeof value === 'object' && !Array.isArray(value)) out[key] = countsNotWords(value as Record<string, unknown>);
    else out[key] = value;
  }
  return out;
}

export interface VoiceLogOptions {
  /** A private chat sends no diagnostics at all. */
  isPrivate(): boolean;
  post?: (event: string, detail: unknown) => void;
  usage?: (name: string, props: Record<string, string | number | boolean>) => void;
}

/**
 * The logger Talk's parts share: voice events go to the backend's diagnostics with texts counted,
 * and every "interrupt_outcome" also becomes the coarse `voice.barge_in` usage event.
 */
export function voiceLogger(opts: VoiceLogOptions): (event: string, detail?: Record<string, unknown>) => void {
  const post = opts.post ?? postVoiceEvent;
  const usage = opts.usage ?? track;
  return (event, detail = {}) => {
    if (opts.isPrivate()) return;
    post(event, countsNotWords(detail));
    if (event !== 'interrupt_outcome') return;
    const ms = typeof detail.commit_ms === 'number' ? detail.commit_ms : typeof detail.pause_ms === 'number' ? detail.pause_ms : null;
    usage('voice.barge_in', {
      outcome: String(detail.outcome ?? 'none').split(':')[0],
      source: typeof detail.source === 'string' && detail.source ? detail.source : 'none',
      ...(ms === null ? {} : { bucket: secondsBucket(ms / 1000) }),
    });
  };
}
