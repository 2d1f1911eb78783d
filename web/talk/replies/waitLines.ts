// The recorded "one moment" clips played when a reply's first sound is late.

import { parseWav, SPEECH_RATE } from './player/pcm';

export const WAIT_LINE_IDS = ['wait1', 'wait2', 'wait3'] as const;
export const WAIT_LINE_FOLDER = '/voice-lines';

export interface WaitLineClip {
  id: string;
  samples: Float32Array;
}

/** Fetches one clip picked at random from `folder`; null for a failed fetch or anything but 24 kHz audio. */
export async function loadWaitLine(
  folder: string = WAIT_LINE_FOLDER,
  deps: { fetch?: typeof fetch; random?: () => number } = {},
): Promise<WaitLineClip | null> {
  const random = deps.random ?? Math.random;
  const doFetch = deps.fetch ?? fetch;
  const id = WAIT_LINE_IDS[Math.min(WAIT_LINE_IDS.length - 1, Math.floor(random() * WAIT_LINE_IDS.length))];
  try {
    const res = await doFetch(`${folder.replace(/\/+$/, '')}/${id}.wav`);
    if (!res.ok) return null;
    const wav = parseWav(await res.arrayBuffer());
    return wav && wav.rate === SPEECH_RATE ? { id, samples: wav.samples } : null;
  } catch {
    return null;
  }
}
