// What the mail and day cards and the morning-brief and email settings say.

export const ANSWER_LABELS: ReadonlyArray<readonly [answer: string, label: string]> = [
  ['yes', 'Tell me'],
  ['who', 'Just who'],
  ['show', 'Show me'],
  ['later', 'Later'],
  ['stop', 'Stop announcing'],
];

export const MAIL_TEXT = {
  newOne: 'New email',
  newMany: (n: number) => `${n} new emails`,
  busy: '…',
  turnOff: 'Turn off',
  keepAnnouncing: 'Keep announcing',
  answerFailed: "That answer didn't go through. Try again.",
  noSubject: '(no subject)',
};

export const DAY_TEXT = {
  lead: 'Your day',
  groups: [
    ['today', 'Needs you today'],
    ['later', 'Can wait'],
    ['fyi', 'FYI'],
  ] as const,
  notChecked: 'Not checked (not connected): ',
  actionsLead: 'Want me to handle what I can?',
  alwaysNote: 'asks you again with a read-back before anything is sent',
  run: 'Do the ticked ones',
  notNow: 'Not now',
  working: 'Working…',
  done: 'Done — see below.',
  runFailed: "That didn't work. Try again.",
};

export const LIFE_TEXT = {
  deliveries: 'Deliveries',
  track: 'Track',
  trackingNumber: 'Tracking number',
  from: ' from ',
  ambiguous: 'This number could belong to more than one carrier. If the page doesn’t find it, tell Korvi the carrier.',
  openOrders: 'Open your orders',
  trackOn: (carrier: string) => `Track on ${carrier}’s site`,
  subscriptions: 'Subscriptions and bills',
  unused: 'Looks unused — worth a look?',
  renews: (date: string) => `Renews ${date}`,
};

export const DELIVERY_TEXT = {
  delivered: 'Delivered',
  out_for_delivery: 'Out for delivery',
  delayed: 'Delayed',
  late: 'Late or stuck',
  shipped: 'On the way',
  ordered: 'Ordered',
  expected: (date: string) => ` · expected ${date}`,
};

export const BRIEF_TEXT = {
  heading: 'Morning brief',
  rowTitle: 'Your day, every morning',
  rowDetail: 'A bell item at the time you choose. In Talk, Korvi first says only “your day\'s ready — want me to go through it?”',
  time: 'Brief time',
  saveFailed: "Couldn't save the morning brief, so it's back as it was. Try again.",
  listsHeading: 'Your lists',
  listsDetail:
    'Deliveries, subscriptions and the money summary are worked out on this computer from your email and connected payment apps, and stored only here.',
  lists: [
    ['deliveries', 'Clear deliveries', 'Deliveries'],
    ['money', 'Clear subscriptions and money', 'Subscriptions and money'],
  ] as const,
  cleared: (name: string, n: number) =>
    `${name} cleared (${n} ${n === 1 ? 'item' : 'items'}). Korvi fills it again from your email when you ask.`,
  clearFailed: "Couldn't clear that list. Try again.",
};

export const MAIL_SETTINGS_TEXT = {
  loading: 'Loading…',
  loadFailed: "Couldn't load the email settings.",
  saveFailed: "Couldn't save.",
  heading: 'Email',
  enabled: 'Tell me about new emails',
  enabledDetail:
    "Korvi checks every minute or two while he's running. New email is announced by a bell, or in Talk by a short question first.",
  noAccounts: 'Connect Gmail or Outlook in Settings → Connectors first.',
  kind: (kind: unknown) => (kind === 'gmail' ? 'Gmail' : 'Outlook'),
  announceAccount: (label: string) => `Announce ${label}`,
  whenHeading: 'When an email arrives',
  privacy: [
    ['ask', 'Ask before telling me anything', 'Korvi only says you have a new email, then waits for your OK.'],
    ['who', "Tell me who it's from, then ask", "He says the sender's name, then asks before saying what it's about."],
    ['everything', 'Tell me everything', "For when you're alone: who it's from and what it's about, straight away."],
  ] as const,
  sayIt: 'You can also say it: “Korvi, from now on just tell me who emails are from.”',
  whichHeading: 'Which emails',
  primary: 'Primary inbox only',
  primaryDetail: "Gmail's Promotions, Social, Updates and Forums are skipped; Outlook: Focused only.",
  important: 'Important only',
  importantDetail: 'Gmail: only mail Gmail marks Important.',
  vips: 'Always announce (VIPs) — one address or @domain per line',
  muted: 'Never announce (muted) — one address or @domain per line',
  quiet: 'Quiet hours',
  quietDetail: "Bell only — nothing spoken, no banner. The desktop's do-not-disturb counts too when Korvi can see it.",
  quietFrom: 'Quiet from',
  quietUntil: 'Quiet until',
  notification: 'Desktop notification',
  notificationDetail: "Reads only “New email” — never a preview, whatever the desktop's preview setting is.",
  repliesHeading: 'Replies and extras',
  sendTap: 'Sending needs a tap',
  sendTapDetail: 'Saying “yes, send it” never sends an email, because anyone nearby could say it. Press Send on the card.',
  importance: 'Importance check',
  importanceDetail:
    'A quick look at the sender and subject on a small AI model before announcing, so routine mail stays a bell.',
};
