// What the permission cards and the Activity tab say.

export const CALENDAR_NAMES: Record<string, string> = { apple: 'Apple Calendar', google: 'Google Calendar' };

export const PERMISSION_TEXT = {
  lead: 'One-time step: Korvi needs your OK on this computer',
  openPane: (pane: string) => `Open ${pane} settings`,
  relaunch: 'Quit and reopen Korvi',
  relaunchUnavailable: 'Reopening works only in the desktop app.',
  waiting: 'Waiting for you to switch it on… Korvi carries on by himself when this computer says yes.',
  started: 'Thanks — carrying on with what you asked.',
  ended: 'This task has ended, so Korvi stopped waiting.',
};

export const OFFER_TEXT = {
  asking: (label: string) => `${label}. Asking again…`,
  needsFda: 'Reading messages needs Full Disk Access. ',
  finishConnecting: (service: string) => `Finish connecting ${service} in Settings → Connectors, then ask again.`,
  followUp: (original: string) =>
    original ? `Okay, that's on now. Please answer this again: ${original}` : "Okay, that's on now. Please go ahead.",
};

export const REMINDER_TEXT = {
  lead: 'Reminder added to Apple Reminders. Put it on a calendar too?',
  add: (name: string) => `Add to ${name}`,
  always: (name: string) => `Always add reminders to ${name}`,
  notNow: 'Not now',
  never: 'Don’t ask again',
  asking: 'Asking Korvi to add it…',
  request: (title: string, name: string) => `Please add that reminder, “${title}”, to my ${name} too.`,
};

export const GRANTS_TEXT = {
  heading: 'Apps Korvi can always use',
  about:
    'When Korvi needs your computer he asks first. “Always allow” on that card lands here, for that one app only. Browsers, banking and password apps are never added. Sending, spending, deleting, publishing and passwords always ask anyway, and Esc stops everything.',
  none: 'None yet: Korvi asks every time.',
  remove: 'Remove',
};

export const ACTIVITY_TEXT = {
  about: (days: number) =>
    `Everything Korvi did with your accounts and apps. Kept on this computer only, for ${days} days. Private chats show only that a connector was used.`,
  connector: 'App or connector',
  all: 'All apps and connectors',
  changesOnly: 'Changes only',
  from: 'From',
  to: 'To',
  exportCsv: 'Export CSV',
  keepFor: 'Keep for',
  keep: (n: number) => `Keep ${n} days`,
  saved: (rows: number) => `Saved ${rows} rows to Downloads.`,
  exportFailed: "The activity list couldn't be saved to Downloads.",
  loadFailed: "The activity list couldn't be loaded.",
  tryAgain: 'Try again',
  empty: 'Nothing yet.',
  columns: ['When', 'App', 'What', 'Account', 'Approved'],
  approved: {
    voice: 'You approved by voice',
    'always allow': 'Always allowed',
    'no approval needed': 'No approval needed',
  } as Record<string, string>,
  clicked: 'You approved (click)',
};

export const RETENTION_DAYS = [30, 90, 180, 365];
