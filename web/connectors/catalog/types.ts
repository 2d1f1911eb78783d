// The records the connectors page reads, and the status words its pills show.

export interface ConnectorTool {
  name: string;
  description?: string;
  enabled?: boolean;
  write?: boolean;
}

export interface ConnectorSetting {
  key: string;
  label: string;
  unit?: string;
  min?: number;
  max?: number;
  step?: number;
  value?: number;
}

export interface ApiConnector {
  id: string;
  name: string;
  description?: string;
  status?: string;
  detail?: string | null;
  available?: boolean;
  key_label?: string;
  key_help?: string;
  can_read?: string[];
  can_change?: string[];
  settings?: ConnectorSetting[];
  tools?: ConnectorTool[];
  mcp?: { server_id?: string | null; auth_url?: string | null; tools?: number | null } | null;
}

export interface McpServer {
  id: string;
  name: string;
  status?: string;
  managed?: boolean;
  url?: string | null;
}

export interface ConnectorsList {
  api: ApiConnector[];
  mcp: McpServer[];
}

export interface OverviewItem {
  name: string;
  group?: string;
  state?: string;
  status?: string;
  identity?: string;
  detail?: string;
  setup?: string;
  reason?: string;
  dev_app?: boolean;
  limit?: string;
  link?: string;
  cost?: string;
  note?: string;
}

export interface Overview {
  counts?: Partial<Record<'connected' | 'connect' | 'coming_soon' | 'waiting_approval' | 'error', number>>;
  groups?: { name: string; items: OverviewItem[] }[];
}

export type Tone = 'ok' | 'muted' | 'warn' | 'bad';

export const connectionStatusWords: Record<string, [string, Tone]> = {
  connected: ['Connected', 'ok'],
  needs_setup: ['Not connected', 'muted'],
  waiting_approval: ['Waiting for approval', 'warn'],
  error: ['Error', 'bad'],
  connecting: ['Connecting…', 'muted'],
  signing_in: ['Sign in needed', 'warn'],
  not_possible: ['Not available', 'muted'],
};

export const connectorStatusWords: Record<string, [string, Tone]> = {
  connected: ['Connected', 'ok'],
  not_connected: ['Not connected', 'muted'],
  error: ['Error', 'bad'],
  unavailable: ['Coming soon', 'muted'],
  connecting: ['Connecting…', 'muted'],
  needs_sign_in: ['Sign in needed', 'warn'],
  needs_confirmation: ['Confirm command', 'warn'],
  new: ['New', 'muted'],
};

export const wordFor = (table: Record<string, [string, Tone]>, status: string | undefined): [string, Tone] =>
  table[status ?? ''] ?? [status ?? '', 'muted'];

export function asConnectorsList(v: unknown): ConnectorsList {
  const r = (typeof v === 'object' && v !== null ? v : {}) as Partial<ConnectorsList>;
  return { api: Array.isArray(r.api) ? r.api : [], mcp: Array.isArray(r.mcp) ? r.mcp : [] };
}

export function overviewItems(o: Overview | null): OverviewItem[] {
  return (o?.groups ?? []).flatMap((g) => (g.items ?? []).map((i) => ({ ...i, group: i.group ?? g.name })));
}
