// What an approval will do, in rows the user can read before saying yes.

export interface ApprovalRequest {
  payload?: {
    details?: unknown;
    operation?: string;
    name?: string;
    url?: unknown;
    recipients?: unknown;
    to?: unknown;
    command?: unknown;
    instruction?: unknown;
    pending_action?: {
      name?: string;
      arguments?: { target_description?: unknown; text?: unknown; url?: unknown; app_name?: unknown };
    };
  } | null;
  target_system?: string | null;
  reversible?: boolean;
}

export const DETAIL_LABELS: Record<string, string> = {
  action: 'Action',
  repository: 'Repository',
  title: 'Title',
  body: 'Text',
  server: 'Server',
  tool: 'Tool',
  arguments: 'Inputs',
  command: 'Command',
  instruction: 'Instruction',
  name: 'File name',
  url: 'Address',
  recipients: 'Recipients',
  to: 'To',
  destination: 'Saved to',
  account: 'Google account',
  cc: 'Cc',
  subject: 'Subject',
  message: 'Message',
  note: 'Note',
  asks: 'Approval',
};

const ASKS: Record<string, string> = {
  first: 'Asks first',
  always: 'Asks every time (no “always allow”)',
};

// A date and time with a zone: Z, UTC, GMT or an offset, the zone optionally after a blank.
const STAMP = /(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2})(:\d{2}(?:\.\d+)?)? ?(Z|UTC|GMT|[+-]\d{2}:?\d{2})(?![\w:])/g;

let stampFormat: Intl.DateTimeFormat | null = null;

/** Rewrites zoned timestamps into the user's own date and time; anything else stays as written. */
export function localizeTimestamps(text: string): string {
  return text.replace(STAMP, (whole, date: string, hm: string, sec: string | undefined, zone: string) => {
    const offset = /^[+-]/.test(zone) ? zone.replace(/^([+-]\d{2}):?(\d{2})$/, '$1:$2') : 'Z';
    const when = new Date(`${date}T${hm}${sec ?? ':00'}${offset}`);
    if (Number.isNaN(when.getTime())) return whole;
    stampFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });
    return stampFormat.format(when);
  });
}

export function readableValue(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'string') return localizeTimestamps(value);
  if (Array.isArray(value)) return value.map(readableValue).join(', ');
  return (JSON.stringify(value, null, 1) ?? '').replace(/\n\s*/g, ' ');
}

function labelFor(key: string): string {
  const plain = key.replace(/_/g, ' ');
  return DETAIL_LABELS[key] ?? plain.charAt(0).toUpperCase() + plain.slice(1);
}

function present(v: unknown): boolean {
  return v !== null && v !== undefined && v !== '';
}

export function approvalRows(request: ApprovalRequest): [string, string][] {
  const rows: [string, string][] = [];
  const add = (label: string, value: string) => {
    if (value !== '') rows.push([label, value]);
  };
  const payload = request.payload ?? {};
  const details = payload.details;
  if (details && typeof details === 'object' && !Array.isArray(details)) {
    for (const [key, value] of Object.entries(details)) {
      if (key.startsWith('_')) continue;
      const text = key === 'asks' && typeof value === 'string' && ASKS[value] ? ASKS[value] : readableValue(value);
      add(labelFor(key), text);
    }
  } else {
    if (payload.operation === 'register_artifact') {
      if (present(payload.name)) add('File name', readableValue(payload.name));
      add('Saved to', 'Korvi files (this computer)');
    }
    for (const key of ['url', 'recipients', 'to', 'command', 'instruction'] as const) {
      if (present(payload[key])) add(labelFor(key), readableValue(payload[key]));
    }
    const action = payload.pending_action;
    if (action?.name) {
      add('Action', action.name.replace(/^computer_/, '').replace(/_/g, ' '));
      const args = action.arguments ?? {};
      const target = [args.target_description, args.text, args.url, args.app_name].find(present);
      if (target !== undefined) add('Target', readableValue(target));
    }
  }
  if (request.target_system) add('Where', request.target_system);
  rows.push(['Can be undone', request.reversible ? 'Yes' : 'No']);
  return rows;
}
