// Colour arithmetic of the light controls: hex and hue/saturation/value both ways, the colour a white
// bulb shows at a temperature, and what each bulb can do.

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

export const VALUE_FLOOR = 0.05;
export const WARMTH_FLOOR = 2000;
export const WARMTH_CEILING = 6500;
export const DEFAULT_KELVIN = 2700;

const HEX = /^#[0-9a-fA-F]{6}$/;

/** True only for "#" and six hexadecimal digits; anything shorter is still being typed. */
export const isHex = (s: unknown): s is string => typeof s === 'string' && HEX.test(s);

export function hexToHsv(hex: unknown): Hsv {
  if (!isHex(hex)) return { h: 0, s: 0, v: 1 };
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d > 0) {
    if (max === r) h = ((g - b) / d) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

const byte = (x: number) => Math.round(Math.min(255, Math.max(0, x)))
  .toString(16)
  .padStart(2, '0');

export function hsvToHex({ h, s, v }: Hsv): string {
  const c = v * s;
  const hh = (((h % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((hh % 2) - 1));
  const [r, g, b] = hh < 1 ? [c, x, 0] : hh < 2 ? [x, c, 0] : hh < 3 ? [0, c, x] : hh < 4 ? [0, x, c] : hh < 5 ? [x, 0, c] : [c, 0, x];
  const m = v - c;
  return `#${byte((r + m) * 255)}${byte((g + m) * 255)}${byte((b + m) * 255)}`;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

/** Saturation and value kept inside the square; the value never reaches black. */
export function clampSv(s: number, v: number): { s: number; v: number } {
  return { s: clamp(s, 0, 1), v: clamp(v, VALUE_FLOOR, 1) };
}

/** The colour of white light at a temperature, by the usual curve fit of a glowing body. */
export function kelvinToHex(kelvin: number): string {
  const t = clamp(kelvin, 1000, 40000) / 100;
  const r = t <= 66 ? 255 : 329.698727446 * (t - 60) ** -0.1332047592;
  const g = t <= 66 ? 99.4708025861 * Math.log(t) - 161.1195681661 : 288.1221695283 * (t - 60) ** -0.0755148492;
  const b = t >= 66 ? 255 : t <= 19 ? 0 : 138.5177312231 * Math.log(t - 10) - 305.0447927307;
  return `#${byte(r)}${byte(g)}${byte(b)}`;
}

export interface LightCaps {
  color?: boolean;
  warmth?: boolean;
  dimmable?: boolean;
  kelvin_min?: number;
  kelvin_max?: number;
  kind?: string;
  note?: string;
}

/** The warmth slider's range: what the bulb reports, kept within what every warm bulb manages. */
export function warmthRange(caps: LightCaps | null | undefined): { min: number; max: number } {
  if (!caps?.warmth) return { min: WARMTH_FLOOR, max: WARMTH_CEILING };
  const min = Math.max(WARMTH_FLOOR, Number.isFinite(caps.kelvin_min) ? Number(caps.kelvin_min) : WARMTH_FLOOR);
  const max = Math.min(WARMTH_CEILING, Number.isFinite(caps.kelvin_max) ? Number(caps.kelvin_max) : WARMTH_CEILING);
  return min <= max ? { min, max } : { min: WARMTH_FLOOR, max: WARMTH_CEILING };
}

export interface LightControls {
  palette: boolean;
  warmth: boolean;
  brightness: boolean;
  any: boolean;
  label: string;
}

export function lightControls(caps: LightCaps | null | undefined): LightControls {
  const palette = caps?.color === true;
  const warmth = caps?.warmth === true;
  const brightness = caps?.dimmable === true;
  const label = palette ? 'Colour' : warmth ? 'Warmth' : brightness ? 'Brightness' : 'Colour';
  return { palette, warmth, brightness, any: palette || warmth || brightness, label };
}

export function capabilityNote(caps: LightCaps | null | undefined): string | null {
  switch (caps?.kind) {
    case 'white':
      return 'This bulb is white only: brightness only.';
    case 'white_ambiance':
      return 'White light only: warm to cool and brightness.';
    case 'on_off':
      return 'Only switches on and off.';
    default:
      return null;
  }
}

const COLOUR_KINDS = new Set(['white', 'white_ambiance', 'on_off']);

/** How a change to a room's group reaches bulbs that can do less than others. */
export function roomNote(members: readonly { kind?: string }[] | null | undefined): string | null {
  if (!members?.length) return null;
  const kinds = members.map((m) => m.kind ?? '');
  const colour = kinds.some((k) => k && !COLOUR_KINDS.has(k));
  const phrases = [
    colour && 'color goes to the color bulbs',
    (colour || kinds.includes('white_ambiance')) && 'warmth to every bulb that has it',
    kinds.includes('white') && 'white-only bulbs keep brightness',
    kinds.includes('on_off') && 'on/off-only bulbs just switch',
  ].filter((p): p is string => typeof p === 'string');
  if (!phrases.length) return null;
  const text = phrases.join('; ');
  return `${text[0].toUpperCase()}${text.slice(1)}.`;
}
