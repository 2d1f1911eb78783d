// What the personal-settings sections say: titles and details per field, and the choice lists.

export const settingTexts: Record<string, { title: string; detail: string }> = {
  quick_mode: {
    title: 'Quick mode for coding',
    detail:
      "For small fixes: Korvi skips the questions and the plan you approve, and just does the work. He still writes tests first and checks his work before saying it's done.",
  },
  connector_suggestions: {
    title: 'Connector suggestions',
    detail: "Korvi may suggest a connector that would help with what you're doing. He never connects one without asking you.",
  },
  charts_in_chat: {
    title: 'Charts in chat',
    detail: 'When an answer has numbers worth seeing, Korvi can draw a line, bar or pie chart. Off sends tables only.',
  },
  approx_location: {
    title: 'Use my approximate location',
    detail: 'Lets Korvi use your city for weather, local search and time. Only the city name is kept, never your exact location. Off until you say yes.',
  },
  notify_reply_finished: { title: 'Reply finished', detail: "A notice when a long reply is ready and you're in another window." },
  notify_scheduled: { title: 'Scheduled tasks', detail: 'A notice when a scheduled task finishes, is skipped or is missed.' },
  notify_approvals: { title: 'Approvals needed', detail: 'A notice when Korvi needs your OK before doing something.' },
  notify_connectors: { title: 'Connector problems', detail: 'A notice when a connected service needs you to sign in again.' },
};

export type Choice = { key: string; label: string; detail?: string };

export const toolAccessChoices: Choice[] = [
  { key: 'on_demand', label: 'Load tools when needed', detail: 'Keeps prompts smaller and replies cheaper. This is the default.' },
  { key: 'all', label: 'Load all tools', detail: 'Every tool is ready on every message. Prompts are larger, so replies cost a little more.' },
];

export const sandboxChoices: Choice[] = [
  {
    key: 'packages',
    label: 'Package managers only',
    detail: 'The coding sandbox can reach the places packages come from (npm, PyPI and similar) and nothing else. This is the default.',
  },
  { key: 'custom', label: 'A list I choose', detail: 'Package managers plus the websites you list. Anything else still asks first.' },
];

export const textSizeChoices: Choice[] = [
  { key: 'small', label: 'Small' },
  { key: 'normal', label: 'Normal' },
  { key: 'large', label: 'Large' },
];

export const motionChoices: Choice[] = [
  { key: 'system', label: 'Follow my computer', detail: "Uses your computer's reduce-motion setting." },
  { key: 'on', label: 'Always reduce', detail: 'Calms animations and glows everywhere.' },
];

export const HOST_TEXT = {
  loading: 'Loading…',
  loadFailed: "Couldn't load your settings.",
  saveFailed: "That couldn't be saved.",
  saved: 'Saved',
  codeLabel: 'Ready when you ask for it',
  codeDetail:
    'Korvi builds and runs code in a safe sandbox when you ask for software or a website. It can make files, run tests and show you a preview before anything leaves the sandbox.',
  hostsLabel: 'Websites the sandbox may reach (one per line, host names only)',
  hostsLeftOut: (list: string[]) => `These aren't plain host names, so they were left out: ${list.join(', ')}.`,
  exported: (name: string, folder: string) => `Saved "${name}" to your ${folder} folder and showed it in the file manager.`,
} as const;
