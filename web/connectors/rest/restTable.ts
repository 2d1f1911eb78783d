// The REST service groups, the developer-app guides of services that need the user's own app, and
// the rules that pick a service's pill and main action.

import type { DeveloperAppGuide } from '../kit/DeveloperAppPanel';
import type { Tone } from '../catalog/types';

export interface RestKeyField {
  name: string;
  label: string;
  optional?: boolean;
  secret?: boolean;
  help?: string;
}

export interface RestAccount {
  id: string;
  label: string;
  status?: string;
}

export interface RestService {
  id: string;
  name: string;
  group: string;
  description?: string;
  status?: string;
  off?: boolean;
  off_note?: string | null;
  ready?: boolean;
  not_ready?: string | null;
  needs?: string;
  never?: string[];
  notes?: string[];
  setup?: string[];
  accounts?: RestAccount[];
  key_fields?: RestKeyField[];
  sensitive?: boolean;
  consented?: boolean;
  consent?: string | null;
  can_change?: string[];
  day?: boolean;
  day_optional?: boolean;
  in_day?: boolean;
}

export const restGroups: [string, string][] = [
  ['Work', 'Korvi reads and searches when you ask. Anything that changes something asks first; deleting and sharing ask every time.'],
  ['Payments', 'Read-only: Korvi can see payments and payouts, never send money, refund or charge anything.'],
  [
    'Health',
    'Sensitive. Your health data stays on this computer and goes to the AI only for the question in front of it. Korvi gives no medical advice.',
  ],
  [
    'Domains & hosting',
    'Korvi reads domains, DNS and hosting status when you ask. Adding or editing a DNS record asks first with a before-and-after card; deleting a record, changing nameservers or security modes asks every time. Korvi never buys, renews, transfers or deletes a domain.',
  ],
  [
    'Business tools',
    'Your books, customers and paperwork: Korvi reads QuickBooks, Xero and Salesforce and looks at Canva and DocuSign when you ask. Everything here is read-only except two things that ask first: making a Canva design, and DocuSign drafts (sending one asks every time). Korvi never moves money, pays anyone, runs payroll, files taxes or changes your books.',
  ],
];

const NUMERIC = 'http://127.0.0.1:8000';
const NAMED = 'http://localhost:8000';
const CLOUD = 'https://api.korvi.app';

type Guide = Omit<DeveloperAppGuide, 'steps'>;

export const oauthAppGuides: Record<string, Guide> = {
  dropbox: {
    key: 'dropbox',
    name: 'Dropbox',
    idLabel: 'App key',
    secretLabel: null,
    redirect: `${NUMERIC}/v1/social/callback/dropbox`,
    note: 'A public (PKCE) app. Scopes: account_info.read, files.metadata.read, files.content.read, files.content.write, sharing.write.',
  },
  hubspot: {
    key: 'hubspot',
    name: 'HubSpot',
    idLabel: 'Client ID',
    secretLabel: 'Client secret',
    redirect: `${CLOUD}/oauth/return/hubspot`,
    note: 'Korvi Cloud keeps the secret for customers (OAUTH_HUBSPOT_*).',
  },
  square: { key: 'square', name: 'Square', idLabel: 'Application ID', secretLabel: null, redirect: `${CLOUD}/oauth/return/square`, note: 'A public (PKCE) app with read scopes only.' },
  linkedin: {
    key: 'linkedin',
    name: 'LinkedIn',
    idLabel: 'Client ID',
    secretLabel: 'Client secret',
    redirect: `${CLOUD}/oauth/return/linkedin`,
    note: 'Products: Share on LinkedIn and Sign In with LinkedIn using OpenID Connect.',
  },
  quickbooks: {
    key: 'quickbooks',
    name: 'QuickBooks Online',
    idLabel: 'Client ID',
    secretLabel: 'Client secret',
    redirect: `${CLOUD}/oauth/return/quickbooks`,
    note: 'Intuit needs the https page for production keys. Stays on the sandbox until Intuit approves the app (self-attested questionnaire).',
  },
  xero: { key: 'xero', name: 'Xero', idLabel: 'Client ID', secretLabel: null, redirect: `${NAMED}/v1/social/callback/xero`, note: 'A PKCE (native) app, no secret. Free Starter tier: 5 connections.' },
  salesforce: {
    key: 'salesforce',
    name: 'Salesforce',
    idLabel: 'Consumer key',
    secretLabel: null,
    redirect: `${NAMED}/v1/social/callback/salesforce`,
    note: 'An External Client App with PKCE on and Require Secret off. Scopes: api, refresh_token, id. Only your own org for now.',
  },
  canva: {
    key: 'canva',
    name: 'Canva',
    idLabel: 'Client ID',
    secretLabel: 'Client secret',
    redirect: `${NUMERIC}/v1/social/callback/canva`,
    note: 'A private Connect integration. Scopes: design:meta:read, design:content:read, design:content:write, folder:read, profile:read, brandtemplate:meta:read.',
  },
  docusign: {
    key: 'docusign',
    name: 'DocuSign',
    idLabel: 'Integration key',
    secretLabel: null,
    redirect: `${NAMED}/v1/social/callback/docusign`,
    note: 'A Native OS Application key (no secret). Demo account until Go-Live; scopes signature, extended.',
  },
  asana: {
    key: 'asana',
    name: 'Asana (MCP app)',
    idLabel: 'Client ID',
    secretLabel: 'Client secret',
    redirect: `${NUMERIC}/v1/mcp/oauth/callback`,
    note: "Register an MCP app on Asana's app registration page; it needs no scopes.",
  },
};

export const DEFAULT_APP_STEP = "Create the app on the service's developer site, add the address below, then copy its ID.";

export function restStatus(s: RestService): [string, Tone] {
  if (s.status === 'not_possible') return ['Not available', 'muted'];
  if (s.off) return ['Off', 'muted'];
  if (s.status === 'connected') return ['Connected', 'ok'];
  if (s.status === 'needs_reconnect') return ['Reconnect', 'warn'];
  return ['Not connected', 'muted'];
}

export type RestActionKind = 'key' | 'consent' | 'connect' | 'none';

export function restAction(s: RestService): { kind: RestActionKind; label: string } {
  const label = s.status === 'connected' ? `Add another ${s.name} account` : s.status === 'needs_reconnect' ? `Reconnect ${s.name}` : `Connect ${s.name}`;
  if ((s.key_fields ?? []).length > 0 && !s.off) return { kind: 'key', label };
  if (s.off || s.status === 'not_possible') return { kind: 'none', label: '' };
  if (s.sensitive && !s.consented) return { kind: 'consent', label: 'Read and agree to connect' };
  return { kind: 'connect', label };
}
