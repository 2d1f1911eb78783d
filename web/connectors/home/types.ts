// The home view as the connections read it.

export interface HomeConnection {
  id: string;
  platform: string;
  label: string;
  url?: string | null;
  status?: string;
  detail?: string | null;
  updated_at?: string | null;
  info?: { bridge_id?: string | null; version?: string | null; mcp?: boolean | null } | null;
}

export interface HomeView {
  connections: HomeConnection[];
  rooms?: unknown[];
  resideo_redirect?: string;
  resideo_configured?: boolean;
}

export function asHomeView(r: unknown): HomeView {
  const v = (r ?? {}) as Partial<HomeView>;
  return { ...v, connections: Array.isArray(v.connections) ? v.connections : [] };
}
