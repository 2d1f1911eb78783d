// The piano roll of a MIDI result as shapes on a 560 by 120 drawing: melodic rows from the pitches
// used, drum rows below them, note boxes and bar lines.

export const ROLL_W = 560;
export const ROLL_H = 120;

export type Note = [track: number, start: number, length: number, pitch: number];

export interface RollBox {
  track: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Roll {
  boxes: RollBox[];
  bars: number[];
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function notesOf(roll: unknown): Note[] {
  if (!Array.isArray(roll)) return [];
  return roll.filter((n): n is Note => Array.isArray(n) && n.length >= 4 && n.slice(0, 4).every((v) => num(v) !== null));
}

export function pianoRoll(notes: readonly Note[], beatsIn: unknown, perBarIn: unknown, drums: unknown): Roll {
  const isDrum = (track: number) => Array.isArray(drums) && drums[track] === true;
  // A missing or zero length is taken from where the last note ends, so positions stay finite.
  const lastEnd = notes.reduce((m, n) => Math.max(m, n[1] + Math.max(0, n[2])), 0);
  const beats = (num(beatsIn) ?? 0) > 0 ? (beatsIn as number) : lastEnd > 0 ? lastEnd : 4;
  const perBar = (num(perBarIn) ?? 0) > 0 ? (perBarIn as number) : 4;

  const melodic = notes.filter((n) => !isDrum(n[0])).map((n) => n[3]);
  const low = melodic.length ? Math.min(...melodic) - 1 : 48;
  const high = melodic.length ? Math.max(...melodic) + 1 : 72;
  const melodicRows = high - low + 1;
  const drumPitches = [...new Set(notes.filter((n) => isDrum(n[0])).map((n) => n[3]))].sort((a, b) => a - b);
  const rows = melodicRows + drumPitches.length + (drumPitches.length ? 1 : 0);
  const rowH = ROLL_H / rows;
  const xOf = (beat: number) => (beat / beats) * ROLL_W;

  const boxes = notes.map(([track, start, length, pitch]) => {
    const row = isDrum(track) ? melodicRows + 1 + drumPitches.indexOf(pitch) : high + 1 - pitch - 1;
    const x = xOf(start);
    return { track, x, y: row * rowH, w: Math.max(2, xOf(start + length) - x - 0.5), h: Math.max(2, rowH - 1) };
  });
  const count = Math.max(1, Math.round(beats / perBar));
  const bars = Array.from({ length: count + 1 }, (_, k) => (k / count) * ROLL_W);
  return { boxes, bars };
}
