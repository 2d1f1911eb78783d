// The settings tabs in their order, with the eyebrow and heading each pane opens with.

export const settingsTabs = [
  ['account', 'Account'],
  ['security', 'Security'],
  ['personalization', 'Personalization'],
  ['capabilities', 'Capabilities'],
  ['memory', 'Memory'],
  ['notifications', 'Notifications'],
  ['activity', 'Activity'],
  ['shared', 'Shared links'],
  ['connectors', 'Connectors'],
  ['apple', 'Apple apps'],
  ['browser', "Korvi's browser"],
  ['phone', 'Phone and web'],
  ['app', 'Tray & login'],
  ['appearance', 'Appearance'],
  ['privacy', 'Privacy'],
  ['about', 'About'],
] as const;

export type SettingsTab = (typeof settingsTabs)[number][0];

export const PANE_TITLES: Record<SettingsTab, { eyebrow: string; heading: string }> = {
  account: { eyebrow: 'ACCOUNT', heading: 'Your Korvi account' },
  security: { eyebrow: 'SECURITY', heading: 'Sign-in and password' },
  personalization: { eyebrow: 'PERSONALIZATION', heading: 'Make Korvi yours' },
  capabilities: { eyebrow: 'CAPABILITIES', heading: 'What Korvi can do' },
  memory: { eyebrow: 'MEMORY', heading: 'What Korvi remembers' },
  notifications: { eyebrow: 'NOTIFICATIONS', heading: 'What Korvi tells you about' },
  activity: { eyebrow: 'ACTIVITY', heading: 'What Korvi did' },
  shared: { eyebrow: 'SHARED LINKS', heading: 'Chats and replies you shared' },
  connectors: { eyebrow: 'CONNECTORS', heading: 'Apps and services Korvi can use' },
  apple: { eyebrow: 'APPLE APPS', heading: 'Apple apps on this computer' },
  browser: { eyebrow: "KORVI'S BROWSER", heading: "Web tasks in Korvi's own browser" },
  phone: { eyebrow: 'PHONE AND WEB', heading: 'Send tasks from your phone' },
  app: { eyebrow: 'TRAY & LOGIN', heading: 'Keep Korvi running' },
  appearance: { eyebrow: 'APPEARANCE', heading: 'Day or Night' },
  privacy: { eyebrow: 'PRIVACY', heading: 'Privacy and your data' },
  about: { eyebrow: 'ABOUT', heading: 'Korvi Control' },
};

const IDS: ReadonlySet<string> = new Set(settingsTabs.map(([id]) => id));

export function isSettingsTab(id: unknown): id is SettingsTab {
  return typeof id === 'string' && IDS.has(id);
}

/** A tab the dialog can show: the id itself when the table has it, the developer tab only when allowed, else "account". */
export function validSettingsTab(id: unknown, developerAllowed = false): string {
  if (isSettingsTab(id)) return id;
  if (id === 'developer' && developerAllowed) return id;
  return 'account';
}
