// Tone of voice: the main screen keeps one `ToneListener`, feeds it the capture's levels and audio
// during a turn, and sends `end()`'s label with the turn. `preloadSoundClassifier` warms the model
// ahead of time; the model itself (TensorFlow.js) is loaded only on demand.

export {
  averageTo16k,
  loadClassifierModule,
  LoudnessCalibrator,
  preloadSoundClassifier,
  soundLabel,
  TONE_CLASSES,
  TONE_LOAD_ERROR,
  ToneListener,
  turnLoudness,
} from './toneListener';
export type { Classify, ToneLabel, ToneResult } from './toneListener';
