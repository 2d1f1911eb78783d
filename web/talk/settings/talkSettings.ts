// What the user sets for Talk (mode, hold key, learned voice level, minimum speech), the rules
// each mode applies to a finished turn, and the chosen microphone.

import { Notifier, readStorage, removeStorage, writeStorage } from '../../core/stores';

export const TALK_SETTINGS_KEY = 'korvi-talk-settings';
export const MIC_DEVICE_KEY = 'korvi-mic-device';

export type TalkMode = 'hands_free' | 'hold' | 'name_first';
export type HoldKey = 'AltRight' | 'ControlRight' | 'F13' | 'F18' | 'Backquote';

export interface TalkSettings {
  mode: TalkMode;
  holdKey: HoldKey;
  thresholdDb: number | null;
  minSpeechMs: number;
}

export const TALK_MODES: { mode: TalkMode; name: string; description: string }[] = [
  {
    mode: 'hands_free',
    name: 'Hands-free',
    description:
      "Korvi listens all the time. Quieter, farther voices and short bursts are ignored once you've taught him your voice level.",
  },
  {
    mode: 'hold',
    name: 'Hold to talk',
    description: 'Korvi listens only while you hold the key (or press and hold the mic button). Nothing else is picked up.',
  },
  {
    mode: 'name_first',
    name: 'Say \u201cKorvi\u201d first',
    description:
      'Hands-free, but Korvi acts only on something that starts with \u201cKorvi\u201d. Everything else is shown dimmed so you can see what he ignored.',
  },
];

export const HOLD_KEYS: { code: HoldKey; label: string }[] = [
  { code: 'AltRight', label: 'Right Alt' },
  { code: 'ControlRight', label: 'Right Control' },
  { code: 'F13', label: 'F13' },
  { code: 'F18', label: 'F18' },
  { code: 'Backquote', label: '` (backtick)' },
];

export const holdKeyLabel = (code: string): string | null => HOLD_KEYS.find((k) => k.code === code)?.label ?? null;

export const DEFAULT_TALK_SETTINGS: TalkSettings = { mode: 'hands_free', holdKey: 'AltRight', thresholdDb: null, minSpeechMs: 400 };

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** Reads a stored record by the rules: each field that breaks its rule reads as its default. */
export function readTalkSettings(raw: unknown): TalkSettings {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  return {
    mode: TALK_MODES.some((m) => m.mode === r.mode) ? (r.mode as TalkMode) : 'hands_free',
    holdKey: HOLD_KEYS.some((k) => k.code === r.holdKey) ? (r.holdKey as HoldKey) : 'AltRight',
    thresholdDb: isNum(r.thresholdDb) && r.thresholdDb > -80 && r.thresholdDb < -10 ? r.thresholdDb : null,
    minSpeechMs: isNum(r.minSpeechMs) && r.minSpeechMs >= 100 && r.minSpeechMs <= 1_500 ? r.minSpeechMs : 400,
  };
}

export class TalkSettingsStore extends Notifier {
  private cached: TalkSettings | null = null;

  constructor(private readonly storage?: Storage | null) {
    super();
  }

  read(): TalkSettings {
    if (this.cached) return this.cached;
    let raw: unknown = null;
    try {
      raw = JSON.parse(readStorage(TALK_SETTINGS_KEY, this.storage) ?? 'null');
    } catch {
      raw = null;
    }
    this.cached = readTalkSettings(raw);
    return this.cached;
  }

  update(fields: Partial<TalkSettings>): TalkSettings {
    this.cached = readTalkSettings({ ...this.read(), ...fields });
    writeStorage(TALK_SETTINGS_KEY, JSON.stringify(this.cached), this.storage);
    this.changed();
    return this.cached;
  }
}

let pageSettings: TalkSettingsStore | null = null;

export function talkSettings(): TalkSettingsStore {
  pageSettings ??= new TalkSettingsStore();
  return pageSettings;
}

/** The chosen microphone; none means the system's default. */
export class MicDeviceStore extends Notifier {
  constructor(private readonly storage?: Storage | null) {
    super();
  }

  read(): string | null {
    return readStorage(MIC_DEVICE_KEY, this.storage) || null;
  }

  choose(deviceId: string | null): void {
    if (deviceId) writeStorage(MIC_DEVICE_KEY, deviceId, this.storage);
    else removeStorage(MIC_DEVICE_KEY, this.storage);
    this.changed();
  }
}

let pageMic: MicDeviceStore | null = null;

export function micDevice(): MicDeviceStore {
  pageMic ??= new MicDeviceStore();
  return pageMic;
}

// ---- hold key and name ----

function isTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el !== 'object' || !('tagName' in el)) return false;
  const tag = String(el.tagName).toUpperCase();
  return tag === 'TEXTAREA' || tag === 'INPUT' || tag === 'SELECT' || el.isContentEditable === true;
}

export function holdKeyMatches(e: Pick<KeyboardEvent, 'code' | 'repeat' | 'target'>, holdKey: HoldKey): boolean {
  if (e.code !== holdKey || e.repeat) return false;
  return !(holdKey === 'Backquote' && isTextField(e.target));
}

// Spellings recognisers produce for the name.
const NAME_FORMS = ['korvi', 'korvy', 'korvie', 'corvi', 'corvy', 'corvie', 'korvey', 'corvey', 'korbi', 'corby', 'korby', 'kervi', 'curvy', 'kory', 'carvey', 'korv'];
const NAME_RE = new RegExp(`^\\s*(?:(?:hey|hi|hello|ok|okay|yo)[,\\s]+)?(?:${NAME_FORMS.join('|')})(?![\\p{L}\\p{N}])[,.!:\\s\\-\u2013\u2014]*`, 'iu');

export const startsWithName = (text: string): boolean => NAME_RE.test(text);

export interface TurnVerdict {
  send: boolean;
  note: string | null;
}

export const TOO_SHORT = 'Ignored: too short to be a request';
export const NO_NAME = 'Ignored: didn\u2019t start with \u201cKorvi\u201d';
export const HELD_BACK = "Held back: this computer's own listening can't tell how close the voice was";

/** Korvi's own listening: does a finished turn go out? */
export function turnRule(text: string, mode: TalkMode, openMs: number | null, minSpeechMs: number): TurnVerdict {
  if (!text.trim()) return { send: false, note: null };
  if (mode === 'hold') return { send: true, note: null };
  if (openMs !== null && openMs < minSpeechMs) return { send: false, note: TOO_SHORT };
  if (mode === 'name_first' && !startsWithName(text)) return { send: false, note: NO_NAME };
  return { send: true, note: null };
}

/** Built-in recognition cannot tell how near the voice was, so a learned level holds turns back. */
export function builtInTurnRule(text: string, s: TalkSettings): TurnVerdict & { mode: TalkMode; trusted: boolean } {
  const base = turnRule(text, s.mode, null, s.minSpeechMs);
  const trusted = s.mode === 'hold';
  if (base.send && s.mode === 'hands_free' && s.thresholdDb !== null) return { send: false, note: HELD_BACK, mode: s.mode, trusted };
  return { ...base, mode: s.mode, trusted };
}
