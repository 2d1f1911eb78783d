// Counting, previews, dates and the self-test summary lines.

import { KINDS, LIMIT, STATES } from './texts';

const number = (n: number) => n.toLocaleString('en-US');

export function counterText(text: string): { text: string; over: boolean } {
  const left = LIMIT - text.length;
  return left < 0 ? { text: `${number(-left)} too many characters`, over: true } : { text: `${number(left)} characters left`, over: false };
}

export function sendable(text: string, sending = false): boolean {
  return text.trim() !== '' && text.length <= LIMIT && !sending;
}

export function kindLabel(type: unknown): string {
  if (type === 'bug') return 'Bug report';
  return KINDS.find(([k]) => k === type)?.[1] ?? 'Feedback';
}

export function stateLabel(status: unknown): string {
  return STATES[String(status)] ?? 'Received';
}

export function previewText(message: unknown): string {
  const flat = String(message ?? '').replace(/\s+/g, ' ').trim();
  return flat.length > 140 ? `${flat.slice(0, 139)}…` : flat;
}

/** Whole days since the request, counted down: "Today", "Yesterday", else the short date. */
export function requestDate(createdAt: unknown, now = Date.now()): string {
  const t = Number(createdAt);
  if (!Number.isFinite(t)) return '';
  const at = t < 1e12 ? t * 1000 : t;
  const days = Math.floor((now - at) / 86_400_000);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return new Date(at).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

export interface Counts {
  pass?: number;
  fail?: number;
  needs_you?: number;
  warning?: number;
  coming_soon?: number;
  not_connected?: number;
  skipped?: number;
}

export function countsLine(c: Counts = {}): string {
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const needs = n(c.needs_you);
  const parts = [`${n(c.pass)} passed`, `${needs} ${needs === 1 ? 'needs you' : 'need you'}`, `${n(c.fail)} failed`];
  if (n(c.warning)) parts.push(`${n(c.warning)} ${n(c.warning) === 1 ? 'warning' : 'warnings'}`);
  if (n(c.coming_soon)) parts.push(`${n(c.coming_soon)} coming soon`);
  if (n(c.not_connected)) parts.push(`${n(c.not_connected)} not connected`);
  const skipped = n(c.skipped) - n(c.not_connected);
  if (skipped > 0) parts.push(`${skipped} skipped`);
  return parts.join(' · ');
}

export function durationText(seconds: unknown): string {
  const s = Math.max(0, Number(seconds) || 0);
  if (s < 60) return `${Math.max(0, Math.round(s))} s`;
  const m = Math.floor(s / 60);
  return `${m} min ${Math.round(s - m * 60)} s`;
}

export function costText(cost: unknown): string {
  const c = Number(cost);
  if (!c) return '$0.00';
  if (c < 0.01) return 'under $0.01';
  return `$${c.toFixed(2)}`;
}
