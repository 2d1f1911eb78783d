// The player's PCM source on the page: the backend's speech stream at the stored speed.

import { streamSpeech } from '../../core/streams';
import type { PcmFetch } from './player/SpeechPlayer';
import { readSpeed } from './speed';
import type { VoiceWakeEstimate } from './waking';
import { voiceWake } from './waking';

/** The local voice needs no waking, so a reply in it ends any waking estimate. */
export function makeSpeechFetch(estimate: VoiceWakeEstimate = voiceWake): PcmFetch {
  return async (text, previousText, nextText, signal) => {
    const reply = await streamSpeech({ text, previous_text: previousText, next_text: nextText }, readSpeed(), signal);
    if (reply.voice === 'inworld') {
      estimate.setCloud(false);
      estimate.clear();
    }
    return reply;
  };
}
