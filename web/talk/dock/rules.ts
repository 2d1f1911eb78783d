// The Talk dock's rules: its state, the mic button's label, the caption, the voice replies title and
// the waveform.

export type DockState = 'listening' | 'speaking' | 'armed' | 'idle';

export interface DockFacts {
  talk: boolean;
  listening: boolean;
  speaking: boolean;
  holdMode: boolean;
  held: boolean;
  muted: boolean;
  /** The page has a speech-recognition constructor. */
  inputSupport: boolean;
  micBlocked: boolean;
  replying: boolean;
}

export const dockState = (f: Pick<DockFacts, 'listening' | 'speaking' | 'talk'>): DockState =>
  f.listening ? 'listening' : f.speaking ? 'speaking' : f.talk ? 'armed' : 'idle';

export const MIC_BLOCKED_LABEL = "Microphone access is off for Korvi (your desktop's privacy or sound settings)";
export const NO_INPUT_LABEL = "Voice input isn't available here";

export function micLabel(f: DockFacts): string {
  if (f.micBlocked) return MIC_BLOCKED_LABEL;
  if (!f.inputSupport) return NO_INPUT_LABEL;
  if (f.holdMode) return 'Press and hold to talk';
  if (f.talk || f.listening || f.speaking) return 'Turn voice off';
  return 'Talk to Korvi';
}

export const micDisabled = (f: DockFacts): boolean => !f.inputSupport || (f.replying && !f.talk && !f.speaking);

export function caption(f: DockFacts): string {
  if (f.holdMode && f.held) return f.listening ? 'Release to send' : 'Starting…';
  if (f.holdMode && !f.listening) return 'Hold to talk';
  if (f.muted && f.talk) return 'Muted';
  if (f.listening && f.speaking) return 'Listening… Korvi paused';
  if (f.listening) return 'Listening…';
  if (f.speaking) return 'Korvi is speaking · talk to interrupt';
  if (f.talk) return 'Talk is on';
  return f.micBlocked ? 'Microphone is off for Korvi' : 'Talk to Korvi';
}

/** The voice's name as shown: without a trailing "(System)" or "(Apple)". */
export const shownVoiceName = (name: string): string => name.replace(/\s*\((system|apple)\)\s*$/i, '').trim();

export function repliesTitle(audioOutput: boolean, on: boolean, voiceName: string): string {
  if (!audioOutput) return "Voice playback isn't available";
  if (!on) return 'Have Korvi read his replies aloud, even when you type.';
  const name = shownVoiceName(voiceName);
  return name ? `Korvi reads his replies aloud in the ${name} voice. Click to turn off.` : 'Korvi reads his replies aloud. Click to turn off.';
}

// ---- waveform ----

export const BARS_PER_SIDE = 9;
export const IDLE_SCALE = 0.12;
export const PHASE_STEP = 0.18;

export const levelTarget = (db: number): number => Math.min(1, Math.max(0, (db + 62) / 42));

/** The shown level rises at once and falls slowly. */
export const nextLevel = (shown: number, target: number): number => (target >= shown ? target : 0.85 * shown + 0.15 * target);

/** Vertical scale of bar `i` (0 next to the button) for the shown level. */
export function barScale(value: number, i: number, phase: number, reducedMotion: boolean, live: boolean): number {
  if (!live) return IDLE_SCALE;
  if (reducedMotion) return IDLE_SCALE + value * 0.35;
  const weight = 1 - i / 11;
  const wobble = 0.75 + 0.25 * Math.sin(phase + 0.9 * i);
  return IDLE_SCALE + value * weight * wobble * 0.88;
}
