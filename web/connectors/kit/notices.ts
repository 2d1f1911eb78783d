// Backend failures as plain sentences, the page-wide notice events, and opening outside links.

import { openLink } from '../../core/bridge';
import { badLinkText } from './texts';

export const NOTICE_EVENT = 'korvi-connector-notice';
export const CONNECTORS_CHANGED_EVENT = 'korvi-connectors-changed';

export interface Notice {
  line: string;
  bad: boolean;
}

/** The failure's text without the leading HTTP status the request wrapper puts in front. */
export function plainError(err: unknown): string {
  const text = err instanceof Error ? err.message : String(err);
  return text.replace(/^\d{3}: /, '');
}

export function connectorNotice(line: string, bad = false): void {
  window.dispatchEvent(new CustomEvent<Notice>(NOTICE_EVENT, { detail: { line, bad } }));
}

export function connectorsChanged(): void {
  window.dispatchEvent(new Event(CONNECTORS_CHANGED_EVENT));
}

/** Runs one action and tells the page how it went; never rejects, so callers just reload afterwards. */
export async function withNotice<T>(promise: Promise<T>, okLine: string, failPrefix: string): Promise<T | undefined> {
  try {
    const value = await promise;
    connectorNotice(okLine);
    connectorsChanged();
    return value;
  } catch (err) {
    connectorNotice(`${failPrefix} ${plainError(err)}`.trim(), true);
    return undefined;
  }
}

/** True for an address the browser may be sent to. Sign-in addresses and links can come from a third party's metadata. */
export function isWebAddress(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  try {
    const u = new URL(url);
    return u.protocol === 'https:' || u.protocol === 'http:';
  } catch {
    return false;
  }
}

/** Opens a web address in the browser; anything else is refused with a short notice. */
export function openWebLink(url: unknown, onBad: (line: string) => void = (l) => connectorNotice(l, true)): boolean {
  if (!isWebAddress(url)) {
    onBad(badLinkText);
    return false;
  }
  void openLink(url);
  return true;
}
