// Every user-visible string of the update interface.

export const TEXT = {
  banner: 'A new version of Korvi is ready. It installs when you quit, or restart now.',
  notesToggle: "What's new",
  restart: 'Restart now',
  dismiss: 'Not now',
  upToDate: "You're up to date.",
  updatesOff: 'Updates are off for this copy of Korvi.',
  failed: "Couldn't check right now.",
  installFailed: "Couldn't install the update.",
  checking: 'Checking…',
  check: 'Check for updates',
  switchLabel: 'Update automatically',
  switchHelp:
    'When this is on, Korvi looks for new versions in the background and installs them when you quit. ' +
    'When it is off, Korvi only looks when you press Check for updates.',
  requiredTitle: 'Please update to keep using Korvi',
  requiredBody: 'This version needs an update. Korvi saves what you were doing and opens right where you were.',
  requiredButton: 'Update now',
  quit: 'Quit',
  aboutHeading: 'Updates',
} as const;

export function readyLine(version: string): string {
  return `Version ${version} is ready. It installs when you quit.`;
}

export const WAITING = {
  replying: 'Korvi is answering.',
  taskRunning: 'Korvi is working on a task.',
  talkActive: 'A voice conversation is on.',
  typing: "You're typing a message.",
} as const;
