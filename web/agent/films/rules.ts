// The studio's pure rules: which tab a stage belongs to, whether the film still needs reloading,
// how durations, dialogue, captions and check notes read, and the stage button of each stage.

import { FilmsError } from './filmsClient';
import { FILM_KIND_TEXT, FILMS_TEXT } from './texts';
import type { DialogueLine, Film, Shot, ShotCheck } from './types';

export const TABS = [
  { id: 'script', label: 'Script', stages: ['plan'] },
  { id: 'look', label: 'Look', stages: ['look'] },
  { id: 'cast', label: 'Cast', stages: ['characters'] },
  { id: 'locations', label: 'Locations', stages: ['locations'] },
  { id: 'storyboard', label: 'Storyboard', stages: ['storyboard'] },
  { id: 'shots', label: 'Shots', stages: ['render', 'shots'] },
  { id: 'sound', label: 'Sound', stages: ['sound'] },
  { id: 'cut', label: 'Cut', stages: ['edit', 'done'] },
] as const;

export type TabId = (typeof TABS)[number]['id'];

const STAGE_NAMES: Record<string, string> = {
  plan: 'Script',
  look: 'Look',
  characters: 'Cast',
  locations: 'Locations',
  storyboard: 'Storyboard',
  render: 'Shots',
  shots: 'Shots',
  sound: 'Sound',
  edit: 'Cut',
  done: 'Finished',
};

export const STAGE_ORDER = ['plan', 'look', 'characters', 'locations', 'storyboard', 'render', 'shots', 'sound', 'edit', 'done'];
export const stageAtLeast = (stage: string, floor: string) => STAGE_ORDER.indexOf(stage) >= STAGE_ORDER.indexOf(floor);

export function tabOf(stage: string): TabId {
  return TABS.find((t) => (t.stages as readonly string[]).includes(stage))?.id ?? 'script';
}

export function stageName(stage: string): string {
  return STAGE_NAMES[stage] ?? 'Script';
}

export function tabState(tab: TabId, stage: string): 'done' | 'now' | 'later' {
  const at = TABS.findIndex((t) => t.id === tabOf(stage));
  const here = TABS.findIndex((t) => t.id === tab);
  return here < at ? 'done' : here === at ? 'now' : 'later';
}

const BUSY_SHOT = ['still_making', 'rendering', 'checking'];
export const isBusyShot = (s: Shot) => BUSY_SHOT.includes(s.status ?? '');

export function wasStopped(film: Film): boolean {
  return !film.working && typeof film.problem === 'string' && film.problem.startsWith('Stopped');
}

/** True while the film must be read again: it works, or (unless stopped) something is being made. */
export function stillWorking(film: Film): boolean {
  if (film.working) return true;
  if (wasStopped(film)) return false;
  const making = (s: { status?: string } | null | undefined) => s?.status === 'making';
  return (
    (film.shots ?? []).some(isBusyShot) ||
    [...(film.characters ?? []), ...(film.locations ?? [])].some(making) ||
    (film.cuts ?? []).some(making) ||
    making(film.sound?.music)
  );
}

function statusOf(err: unknown): number | null {
  if (err instanceof FilmsError) return err.status;
  const m = err instanceof Error ? /^(\d{3}): /.exec(err.message) : null;
  return m ? Number(m[1]) : null;
}

/** Failures a background reload shrugs off and tries again: the network, a busy or broken service. */
export function isNetworkish(err: unknown): boolean {
  if (err instanceof TypeError) return true;
  const status = statusOf(err);
  if (status !== null && (status === 0 || status === 429 || status >= 500)) return true;
  const message = err instanceof Error ? err.message : '';
  return /can't be reached|failed to fetch|network/i.test(message);
}

/** The one line a failed step shows. */
export function failureText(err: unknown): string {
  if (err instanceof FilmsError) return err.message || FILM_KIND_TEXT[err.kind] || FILMS_TEXT.failed;
  return err instanceof Error && err.message ? err.message.replace(/^\d{3}: /, '') : FILMS_TEXT.failed;
}

export function duration(seconds: unknown): string {
  const n = Math.max(0, Math.round(Number(seconds) || 0));
  if (n < 60) return `${n} s`;
  const m = Math.floor(n / 60);
  const s = n % 60;
  return s === 0 ? `${m} min` : `${m} min ${s} s`;
}

export function shotTotals(shots: readonly Shot[]): string {
  const total = shots.reduce((sum, s) => sum + (Number(s.seconds) || 0), 0);
  return `${shots.length} ${shots.length === 1 ? 'shot' : 'shots'} · ${duration(total)}`;
}

export function dialogueText(lines: readonly DialogueLine[] | undefined): string {
  return (lines ?? []).map((l) => (l.who ? `${l.who}: ${l.line}` : l.line)).join('\n');
}

export function readDialogue(text: string): DialogueLine[] {
  return text
    .split('\n')
    .filter((l) => l.trim() !== '')
    .map((l) => {
      const colon = l.indexOf(':');
      return colon >= 1 && colon <= 39 ? { who: l.slice(0, colon).trim(), line: l.slice(colon + 1).trim() } : { line: l.trim() };
    });
}

export function shotCaption(shot: Shot): string {
  const lines = (shot.dialogue ?? []).map((l) => (l.who ? `${l.who}: ${l.line}` : l.line));
  if (lines.length) return lines.join(' ');
  return shot.action || shot.text || '';
}

export function checkNotes(check: ShotCheck | null | undefined): string[] {
  if (!check) return [];
  const notes = (Array.isArray(check.notes) ? check.notes : []).map((n) => String(n).trim()).filter(Boolean);
  if (check.matches_card === false) notes.push("Doesn't match the character card");
  if (check.clean === false) notes.push('Has a glitch');
  if (check.text_free === false) notes.push('Has text or a logo in it');
  if (check.line_ok === false)
    notes.push(typeof check.line_heard === 'string' && check.line_heard ? `Line didn't match: heard "${check.line_heard}"` : "The line wasn't heard");
  if (!notes.length && check.passed) notes.push('Looks right.');
  if (check.auto_redone) notes.push('Korvi already made it again once.');
  return notes;
}

export function slideSeconds(shot: Shot): number {
  return Math.min(8, Math.max(1.5, Number(shot.seconds) || 0));
}

export interface StageButton {
  label: string;
  method: string;
  path: string;
  body: unknown;
  note?: string;
}

/** The stage button of the film's current stage on its own tab; null when there is none. */
export function stageButton(film: Film, mood = ''): StageButton | null {
  const approve = (stage: string, label: string, note?: string): StageButton => ({ label, method: 'POST', path: '/approve', body: { stage }, note });
  const n = film.shots?.length ?? 0;
  switch (film.stage) {
    case 'plan':
      return approve('plan', 'Approve the shot list');
    case 'characters':
      return approve('characters', 'Approve the cast', 'Every character must be locked first.');
    case 'locations':
      return approve('locations', 'Approve the locations', 'Every location must be locked first.');
    case 'storyboard':
      return approve('storyboard', 'Approve the storyboard');
    case 'render':
      return { label: `Render all ${n} ${n === 1 ? 'shot' : 'shots'}`, method: 'POST', path: '/render', body: {} };
    case 'sound':
      return { label: 'Make the music', method: 'POST', path: '/sound', body: mood.trim() ? { mood: mood.trim() } : {} };
    case 'edit':
      return { label: 'Put the film together', method: 'POST', path: '/assemble', body: {} };
    default:
      return null;
  }
}

export const FILM_LENGTHS = [15, 30, 60, 120, 180, 300, 600];

export function lengthsOffered(maxSeconds: unknown): number[] {
  const max = typeof maxSeconds === 'number' && maxSeconds > 0 ? maxSeconds : Infinity;
  return FILM_LENGTHS.filter((n) => n <= max);
}

export function lengthLabel(seconds: number): string {
  if (seconds < 60) return `${seconds} seconds`;
  return seconds === 60 ? '1 minute' : `${seconds / 60} minutes`;
}

export const offers = (item: { offers?: unknown } | null | undefined, what: string) => Array.isArray(item?.offers) && item.offers.includes(what);
