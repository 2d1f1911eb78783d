// What the custom connector dialog and cards say, and the small rules that build their lines.

import type { CustomApi, McpServerRecord } from './types';

export const CUSTOM_TEXT = {
  eyebrow: 'CUSTOM CONNECTOR',
  title: 'Add a custom connector',
  lead: "Connect a service Korvi doesn't have built in. Reading happens when Korvi needs it; anything that changes something asks you first.",
  backToChoices: '← All choices',
  choices: [
    { way: 'url', title: 'From a URL (MCP)', hint: 'What most services’ docs call an “MCP server URL”.' },
    { way: 'snippet', title: 'Paste a setup snippet', hint: 'The JSON block from a service’s docs (the kind other assistant apps and code editors use).' },
    { way: 'api', title: 'A web API with a key', hint: 'For a service with no MCP server: its address and an API key, optionally its OpenAPI spec.' },
  ],
  keysKept: 'Keys and header values are kept on this computer. Korvi never shows them again and never sends them to the AI.',
  plainHttpTitle: 'Send the key without encryption?',
  plainHttpBody: (host: string) =>
    `${host} is reached over plain http://, so anyone on the network in between could read the key. Use the https:// address if the service has one.`,
  plainHttpConfirm: 'Send it anyway',
  plainHttpNote: 'This address isn’t encrypted (http://): a key sent to it can be read on the way.',
  snippetNote: 'Korvi reads it and shows you exactly what will be added. Nothing is added until you press Add.',
  snippetLead: 'This is what will be added. Values are hidden; fill in any key the snippet left as a placeholder.',
  snippetRemote: 'The snippet wraps a remote server in a local program; Korvi connects to the URL directly instead.',
  snippetSaved: '•••••••• (kept on this computer)',
  snippetEmpty: 'Paste the setup snippet first.',
  apiNote: 'Korvi only ever calls this address. GET requests run when he needs them; anything else asks you first, every time.',
  removeApiBody: 'Korvi stops using it and deletes its key from this computer.',
  removeMcpBody: 'Korvi stops using its tools and forgets its sign-in.',
  duplicate: (name: string) =>
    `This is the same as the built-in ${name} card above, so it can stay confusing. Remove this one when you're ready: nothing is removed unless you press Remove.`,
  confirmTitle: ' Run this command on this computer?',
  confirmChanges: 'If the command ever changes, Korvi asks again.',
  noCommand: 'Korvi has no command to show for this server, so it can’t run one.',
} as const;

/** The tools line of a custom card, from the number of tools and how many are on. */
export function toolsLine(total: number, on: number): string {
  if (total === 0) return 'No tools yet';
  if (on === total) return `${total} ${total === 1 ? 'tool' : 'tools'} on`;
  return `${on} of ${total} tools on, choose which`;
}

/** How a custom web API sends its key. */
export function authLine(api: Pick<CustomApi, 'auth_mode' | 'auth_name'>): string {
  switch (api.auth_mode) {
    case 'none':
      return 'No key';
    case 'bearer':
      return 'Key sent as Authorization: Bearer';
    case 'header':
      return `Key sent in the ${api.auth_name ?? ''} header`;
    case 'query':
      return `Key sent as the ${api.auth_name ?? ''} parameter`;
    case 'basic':
      return 'User name and password (Basic)';
    default:
      return '';
  }
}

/** How an MCP server signs in. */
export function mcpAuthLine(s: Pick<McpServerRecord, 'auth_mode' | 'header_names' | 'env_names' | 'transport'>): string {
  const first = s.header_names?.[0];
  switch (s.auth_mode) {
    case 'oauth':
      return 'Signs in with the service';
    case 'key':
      return first === 'Authorization' ? 'API key in Authorization: Bearer' : `API key in the ${first || 'Authorization'} header`;
    case 'headers':
      return `Custom headers: ${(s.header_names ?? []).join(', ')}`;
    default:
      if (s.transport === 'stdio') return `Local command${s.env_names?.length ? ` · settings: ${s.env_names.join(', ')}` : ''}`;
      return 'No sign-in';
  }
}

export const TIER_BADGES: Record<string, string> = { read: 'read-only', always: 'asks every time' };
export const tierBadge = (tier: string | undefined) => TIER_BADGES[tier ?? ''] ?? 'asks first';

const MAX_DESCRIPTION = 240;

/** A server's own tool description, cut to a length a card can hold. */
export function clipDescription(text: string | undefined): string {
  const t = (text ?? '').trim();
  return t.length > MAX_DESCRIPTION ? `${t.slice(0, MAX_DESCRIPTION)}…` : t;
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/** The host a key would travel to in the clear: plain http to anything but this computer; else null. */
export function plainHttpHost(url: string): string | null {
  try {
    const u = new URL(url.trim());
    if (u.protocol !== 'http:') return null;
    return LOOPBACK.has(u.hostname) || u.hostname.endsWith('.localhost') ? null : u.host;
  } catch {
    return null;
  }
}
