// The status line under a connector that connects through a sign-in page.

export interface ConnectorLike {
  name: string;
  status?: string | null;
  detail?: string | null;
  mcp?: { tools?: number | null; auth_url?: string | null } | null;
}

export interface StatusLine {
  line: string;
  tone: 'muted' | 'bad';
  button: { label: string; action: 'reopen' | 'connect' } | null;
}

export function connectorStatusLine(c: ConnectorLike): StatusLine {
  switch (c.status) {
    case 'connected': {
      const n = c.mcp?.tools;
      // Without a tool count, what the backend says about the connection is the line.
      const line = typeof n === 'number' ? `Connected (${n} ${n === 1 ? 'tool' : 'tools'})` : c.detail || 'Connected';
      return { line, tone: 'muted', button: null };
    }
    case 'connecting':
      return c.mcp?.auth_url
        ? { line: 'Waiting for you to sign in in the browser…', tone: 'muted', button: { label: 'Open the sign-in page again', action: 'reopen' } }
        : { line: `Connecting to ${c.name}…`, tone: 'muted', button: null };
    case 'error':
      return { line: c.detail || `${c.name} didn't connect. Try again.`, tone: 'bad', button: { label: 'Try again', action: 'connect' } };
    default:
      return {
        line: c.detail ?? '',
        tone: 'muted',
        button: { label: c.detail ? 'Try again' : `Connect ${c.name}`, action: 'connect' },
      };
  }
}

export function anyConnecting(list: { mcp?: ConnectorLike[] | null; api?: ConnectorLike[] | null } | null | undefined): boolean {
  if (!list) return false;
  const mcp = (list.mcp ?? []).some((c) => c.status === 'connecting' || c.status === 'needs_sign_in');
  return mcp || (list.api ?? []).some((c) => !!c.mcp && c.status === 'connecting');
}
