// The Apple apps panel's own words. Reminders, Mail and Messages are Apple's apps and keep their
// names; this desktop has none of them, which the panel says plainly.

export const APPLE_TEXT = {
  head: 'Apple on this computer',
  line: 'Your data stays on this computer; only what a request needs is sent to the AI. Nothing is asked of the system until you switch an app on.',
  absent: "Apple's apps (Reminders, Mail, Messages) only run on Apple computers. This computer doesn't have them, so switching one on here reaches nothing.",
  loadFailed: "Korvi couldn't read the list of Apple apps. Try again.",
  switchLabel: (name: string) => `Apple ${name}`,
  turnOn: 'Turn on',
  openSettings: 'Open privacy settings',
  isOn: (name: string) => `Apple ${name} is on.`,
  stillNeeds: (name: string) => `Apple ${name} still needs permission. Use Open privacy settings below.`,
  isOff: (name: string) => `Apple ${name} is off.`,
  failed: "That didn't work.",
  remindersAlways: 'Create reminders without asking each time (completing and deleting still ask)',
  mailNote: 'Korvi reads your mail only to answer you. What he reads is not saved to memory or skills.',
  messagesNote: 'Korvi reads your messages only to answer you. What he reads is not saved to memory or skills.',
  readMessages: 'Read my messages',
  readHint: 'Optional. Reading needs Full Disk Access (the Messages database, read-only).',
  howTo: 'How to turn this on',
  openFda: 'Open Full Disk Access settings',
  announce: "Tell me about new messages, privately first (same as email: “you have a new message — want me to tell you who it's from?”)",
};
