// What the social cards say and send, kept apart from the components so each rule reads alone.

import { SOCIAL_TEXT } from './texts';

export interface PostDraft {
  platform: string;
  name: string;
  ok?: boolean;
  account?: string | null;
  action?: string | null;
  price?: number | null;
  cost?: number | null;
  text?: string | null;
  parts?: string[] | null;
  media?: { file_id?: string; name?: string; mime?: string }[] | null;
  kind?: string | null;
  link?: string | null;
  notes?: string[] | null;
  problems?: string[] | null;
  title?: string | null;
  description?: string | null;
  privacy?: string | null;
  publish_at?: string | null;
  tags?: string[] | null;
  playlist_id?: string | null;
  thumbnail?: { name?: string } | null;
  needs_public_tick?: boolean;
}

export interface SocialAccount {
  id: string;
  label: string;
  status?: string;
  via?: string | null;
  is_default?: boolean;
}

export interface PlatformView {
  key: string;
  name: string;
  accounts?: SocialAccount[];
  app_ready?: boolean;
  asks_before?: string;
  redirect_uri?: string;
  prices?: { post?: number; post_with_link?: number };
  month_spend_usd?: number;
  month_cap_usd?: number;
  features?: Record<string, string>;
  audited?: boolean;
  quota?: { line?: string };
  day?: { comments?: boolean; first_day?: boolean };
  direct_post?: boolean;
  can?: Record<string, { read?: boolean; analytics?: boolean; upload?: boolean; manage?: boolean }>;
}

export const SOCIAL_ORDER = ['x', 'instagram', 'facebook', 'tiktok', 'linkedin', 'youtube'] as const;
export const X_CAP_MAX = 500;
const DESCRIPTION_MAX = 240;

export const money = (n: unknown, digits: number) => `$${(typeof n === 'number' && Number.isFinite(n) ? n : 0).toFixed(digits)}`;

/** The platform's own fee for a draft, or null when it charges none. */
export function feeText(d: PostDraft): string | null {
  const fee = d.price ?? d.cost;
  if (typeof fee !== 'number' || !Number.isFinite(fee) || fee === 0) return null;
  return money(fee, fee < 0.1 ? 3 : 2);
}

export const cutDescription = (text: string) => (text.length > DESCRIPTION_MAX ? `${text.slice(0, DESCRIPTION_MAX)}…` : text);

export const privacyLabel = (p: unknown) => SOCIAL_TEXT.privacy[p as keyof typeof SOCIAL_TEXT.privacy] ?? SOCIAL_TEXT.privacy.private;

export function dateLine(value: string, weekday: 'long' | 'short'): string {
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return value;
  return d.toLocaleString(undefined, { weekday, month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

export function joinNames(names: string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

const postName = (d: PostDraft) => (d.action === 'draft' ? `${d.name} drafts` : d.name);

/** The chosen platforms that can actually be posted, in the order they were chosen. */
export function postable(drafts: PostDraft[], selection: string[]): string[] {
  return selection.filter((key) => drafts.some((d) => d.platform === key && d.ok));
}

/** Public ticks count only for a chosen draft that can be posted and asks for one. */
export function publicOk(drafts: PostDraft[], selection: string[], ticks: string[]): string[] {
  return ticks.filter((key) => selection.includes(key) && drafts.some((d) => d.platform === key && d.ok && d.needs_public_tick));
}

export function approveLabel(drafts: PostDraft[], selection: string[], scheduleAt?: string | null): string {
  const chosen = drafts.filter((d) => d.ok && selection.includes(d.platform));
  if (chosen.length === 0) return 'Choose at least one';
  if (scheduleAt) return `Schedule for ${dateLine(scheduleAt, 'short')}`;
  if (chosen.length === 1 && chosen[0].action === 'draft') return `Send to ${chosen[0].name} drafts`;
  if (chosen.length === 1 && chosen[0].platform === 'youtube') return chosen[0].publish_at ? 'Upload and schedule on YouTube' : 'Upload to YouTube';
  return `Post to ${joinNames(chosen.map(postName))}`;
}

export const summaryText = (drafts: PostDraft[], scheduleAt?: unknown) =>
  `Prepared a post for ${drafts.map((d) => d.name).join(', ')}${scheduleAt ? ', scheduled' : ''} — it waits for your OK.`;

const YOUTUBE_SENT = ['read', 'upload', 'manage'];

/** The YouTube permissions to ask for, or null when every one of them is unticked. */
export function youtubeFeatures(unticked: ReadonlySet<string>): string | null {
  const kept = YOUTUBE_SENT.filter((f) => !unticked.has(f));
  return kept.length ? kept.join(',') : null;
}

/** The X limit to send from the box, or null when there is nothing valid or new to send. */
export function xCapToSend(text: string, current: number): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  if (!Number.isFinite(n)) return null;
  const usd = Math.min(X_CAP_MAX, Math.max(0, n));
  return usd === current ? null : usd;
}

const UNIT: Record<string, string> = { youtube: 'channels', facebook: 'pages' };

export function platformStatusLine(v: PlatformView): string {
  const accounts = v.accounts ?? [];
  if (accounts.length === 0) return v.app_ready ? 'Not connected' : 'Coming soon';
  const connected = accounts.filter((a) => a.status === 'connected');
  if (connected.length === 0) return 'Reconnect needed';
  if (connected.length > 1) return `${connected.length} ${UNIT[v.key] ?? 'accounts'}`;
  return connected[0].via === 'facebook' ? `${connected[0].label} (via Facebook)` : connected[0].label;
}

export function platformTone(v: PlatformView): 'ok' | 'warn' | 'muted' {
  const accounts = v.accounts ?? [];
  if (accounts.some((a) => a.status === 'connected')) return 'ok';
  return accounts.length ? 'warn' : 'muted';
}

const CAN_WORDS: [keyof NonNullable<PlatformView['can']>[string], string][] = [
  ['read', 'look'],
  ['analytics', 'see analytics'],
  ['upload', 'upload'],
  ['manage', 'edit and reply'],
];

export function accountLine(v: PlatformView, a: SocialAccount): string {
  if (a.status !== 'connected') return 'Access expired or was revoked';
  const base = a.via === 'facebook' ? 'through Facebook' : a.is_default ? 'default for Everyday chats' : 'connected';
  const can = v.can?.[a.id];
  if (!can) return base;
  return `${base} · can ${CAN_WORDS.filter(([k]) => can[k]).map(([, w]) => w).join(', ')}`;
}

export function mainButtonLabel(v: PlatformView, waiting: boolean): string {
  if (waiting) return 'Finish signing in in your browser…';
  if ((v.accounts ?? []).some((a) => a.status === 'connected'))
    return `Add another ${v.key === 'facebook' ? 'Page or account' : v.key === 'youtube' ? 'channel' : 'account'}`;
  return v.key === 'youtube' ? 'Sign in with Google' : `Sign in with ${v.name}`;
}
