// Rules of the cloud browser's live view: which frame answers are taken, who has control, the
// status line, the linger countdown, the address shown and the viewport report.

import { BROWSER_TEXT as T } from './texts';

export interface CloudFrame {
  seq?: number;
  running?: boolean;
  ended?: boolean;
  jpeg?: string;
  url?: string;
  person?: boolean;
  reason?: string;
  action?: string;
  lingering?: boolean;
  linger_left?: number;
}

export interface ViewState {
  frame: CloudFrame | null;
  /** The last `seq` taken; answers at or below it are stale. */
  seq: number | null;
  /** When the frame shown arrived (ms), for the linger countdown. */
  arrivedAt: number;
  /** The page address shown: only http and https addresses are taken. */
  url: string;
  ended: boolean;
  /** The person has control of the browser. */
  mine: boolean;
}

export const FIRST_VIEW: ViewState = { frame: null, seq: null, arrivedAt: 0, url: '', ended: false, mine: false };

const WEB_ADDRESS = /^https?:\/\//i;

function merged(prev: CloudFrame | null, answer: CloudFrame): CloudFrame {
  const next = { ...prev, ...answer };
  if (!answer.jpeg && prev?.jpeg) next.jpeg = prev.jpeg;
  return next;
}

/** The view after a frame answer; the same state when the answer is stale. */
export function takeFrame(state: ViewState, answer: CloudFrame, now: number): ViewState {
  if (state.ended) return state;
  if (answer.ended === true || answer.running === false) return { ...state, frame: merged(state.frame, answer), ended: true, mine: false };
  if (typeof answer.seq === 'number' && state.seq !== null && answer.seq <= state.seq) return state;
  const frame = merged(state.frame, answer);
  const url = typeof answer.url === 'string' && WEB_ADDRESS.test(answer.url) ? answer.url : state.url;
  let mine = state.mine;
  if (answer.person) {
    if (frame.running !== false && !answer.reason) mine = true;
  } else mine = false;
  return { frame, seq: typeof answer.seq === 'number' ? answer.seq : state.seq, arrivedAt: now, url, ended: false, mine };
}

/** Seconds of the linger left: the frame's count less the whole seconds since it came, never below 0. */
export function lingerLeft(state: ViewState, now: number): number | null {
  const left = state.frame?.linger_left;
  if (!state.frame?.lingering || typeof left !== 'number') return null;
  return Math.max(0, left - Math.floor((now - state.arrivedAt) / 1000));
}

/** The linger clock ticks only while the finished task's browser stays open for looking around. */
export function lingerTicks(state: ViewState): boolean {
  return !!state.frame?.lingering && state.frame.running !== false && !state.ended && !state.mine;
}

export function clock(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function statusLine(state: ViewState, now: number): { text: string; asking: boolean } {
  const f = state.frame;
  const asking = !state.ended && !state.mine && !!f?.person;
  if (state.ended) return { text: T.ended, asking };
  if (!f) return { text: T.waitingPicture, asking };
  if (state.mine || (f.person && !f.reason)) return { text: T.inControl, asking };
  const left = lingerLeft(state, now);
  if (left !== null) return { text: T.lingering(clock(left)), asking };
  if (f.person && f.reason) return { text: f.reason, asking };
  return { text: f.action || T.looking, asking };
}

/** Host and path of the page (no lone "/"); an address that does not parse shows its start. */
export function addressShown(url: string): string {
  try {
    const u = new URL(url);
    return u.pathname === '/' ? u.host : u.host + u.pathname;
  } catch {
    return url.slice(0, 80);
  }
}

/** The picture as an image address; the bytes say which format they are. */
export function pictureSrc(base64: string): string {
  const type = base64.startsWith('iVBOR') ? 'image/png' : 'image/jpeg';
  return `data:${type};base64,${base64}`;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export interface Viewport {
  width: number;
  height: number;
  dpr: number;
}

/** The size report for a picture area, or null when the area is too small to mean anything. */
export function viewportOf(areaWidth: number, areaHeight: number, devicePixelRatio: number): Viewport | null {
  if (!(areaWidth >= 50 && areaHeight >= 50)) return null;
  const width = clamp(Math.round(areaWidth), 320, 1600);
  const height = clamp(Math.round(areaHeight), 200, 1200);
  const ratio = Number.isFinite(devicePixelRatio) ? devicePixelRatio : 1;
  const dpr = Math.floor(Math.max(1, Math.min(ratio, 3, 1600 / width)) * 100) / 100;
  return { width, height, dpr };
}

export const viewportKey = (v: Viewport) => `${v.width}x${v.height}@${v.dpr}`;

export interface PicturePoint {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * A pointer position on the shown picture in page pixels: its fraction of the displayed size
 * times the picture's natural size. Null outside the picture or before it has a size.
 */
export function pointOnPicture(
  clientX: number,
  clientY: number,
  box: { left: number; top: number; width: number; height: number },
  natural: { width: number; height: number },
): PicturePoint | null {
  if (!(box.width > 0 && box.height > 0 && natural.width > 0 && natural.height > 0)) return null;
  const fx = (clientX - box.left) / box.width;
  const fy = (clientY - box.top) / box.height;
  if (fx < 0 || fx > 1 || fy < 0 || fy > 1) return null;
  return { x: Math.round(fx * natural.width), y: Math.round(fy * natural.height), w: natural.width, h: natural.height };
}

export const MAX_SCROLL = 3000;
const LINE_PX = 40;
const PAGE_PX = 600;

/** A wheel delta in pixels: lines and pages are turned into pixels, and the result kept within reach. */
export function wheelPixels(delta: number, deltaMode: number): number {
  const px = deltaMode === 1 ? delta * LINE_PX : deltaMode === 2 ? delta * PAGE_PX : delta;
  return clamp(Math.round(px), -MAX_SCROLL, MAX_SCROLL);
}

/** The keys the browser takes as keys rather than text. */
export const SPECIAL_KEYS: ReadonlySet<string> = new Set([
  'Enter', 'Tab', 'Escape', 'Backspace', 'Delete', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown',
]);
