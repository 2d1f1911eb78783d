// The spoken-reply speed: one number kept in web storage and sent with every speech request.

import { readStorage, writeStorage } from '../../core/stores';

export const SPEED_KEY = 'korvi-talk-speed';
export const SPEED_MIN = 0.9;
export const SPEED_MAX = 1.5;
export const SPEED_DEFAULT = 1.1;

/** Bounds a speed and rounds it to two decimals; anything that is not a finite number is the default. */
export function clampSpeed(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return SPEED_DEFAULT;
  return Math.round(Math.min(SPEED_MAX, Math.max(SPEED_MIN, n)) * 100) / 100;
}

export function readSpeed(storage?: Storage | null): number {
  return clampSpeed(readStorage(SPEED_KEY, storage));
}

/** Stores the bounded value and returns it, so a slider shows what was actually kept. */
export function writeSpeed(value: number, storage?: Storage | null): number {
  const speed = clampSpeed(value);
  writeStorage(SPEED_KEY, String(speed), storage);
  return speed;
}

/** 1.1 reads "1.1x", 1.05 "1.05x", 1 "1.0x": two decimals with one trailing zero dropped. */
export function speedLabel(speed: number): string {
  const fixed = clampSpeed(speed).toFixed(2);
  return `${fixed.endsWith('0') ? fixed.slice(0, -1) : fixed}x`;
}
