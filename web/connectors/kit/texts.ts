// The sentences every connector screen shares.

export type ReasonKind = 'key' | 'app' | 'fields' | 'choice';

/** Why a button is switched off, shown under it. */
export function disabledReason(kind: ReasonKind, what?: string): string {
  switch (kind) {
    case 'key':
      return `Paste ${what ?? 'your key'} to turn this on.`;
    case 'app':
      return `Needs a developer app first: fill in ${what ?? 'the app ID'} below.`;
    case 'fields':
      return `Fill in ${what ?? 'every box'} to continue.`;
    case 'choice':
      return `Tick ${what ?? 'at least one thing'} first.`;
  }
}

export const disconnectedText = (name: string) => `Disconnected ${name}.`;
export const connectedText = (name: string, detail?: string) => `Connected to ${name}.${detail ? ` ${detail}` : ''}`;
export const waitingForSignIn = (name: string) => `Waiting for you to finish signing in to ${name} in the browser…`;
export const signInNotFinished = "The sign-in wasn't finished in the browser. Click Connect to try again.";
export const badLinkText = "That link can't be opened: only web addresses (http or https) open from here.";

export function testResultText(label: string, result: unknown): string {
  const r = (typeof result === 'object' && result !== null ? result : {}) as { detail?: unknown; status?: unknown };
  const detail = typeof r.detail === 'string' ? r.detail.trim() : '';
  if (detail) return `${label}: ${detail}`;
  if (r.status === 'connected' || r.status === 'ok') return `${label}: works.`;
  return `${label}: couldn't be reached.`;
}

export const accountStatusLabel = (status: unknown) =>
  status === 'connected' ? 'Connected' : status === 'needs_reconnect' ? 'Sign in again' : status === 'connecting' ? 'Connecting…' : 'Not working';

export function accountDisplayName(a: { label?: string; nickname?: string | null }): string {
  const label = a.label ?? '';
  return a.nickname && a.nickname !== label ? `${a.nickname} (${label})` : label;
}
