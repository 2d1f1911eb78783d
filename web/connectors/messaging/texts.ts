// The Messaging section's own sentences and the developer-app guides of Slack and Discord.

import type { DeveloperAppGuide } from '../kit/DeveloperAppPanel';

export const MESSAGING_TEXT = {
  heading: ' Messaging',
  intro:
    "Korvi reads and searches your conversations when you ask, and every message he sends shows you the exact words first and waits for your OK — groups, channels and people you haven't written to before ask every time.",
  privacy: 'Korvi reads your messages only to answer you. What he reads is not saved to memory or skills.',
  approvals: 'Every message shows its exact words and the account it is sent from, and waits for your OK.',
  disconnectBody: 'Korvi removes its sign-in from this computer.',
  needsApp: 'Needs a developer app first: the steps and the ID box are right below.',
  notReady: 'Not ready yet.',
  waiting: 'Waiting for you to finish signing in in the browser…',
  teamsChannels: " Also read channel messages (your organization's admin has to approve this)",
  discordAdded: " I've added it",
  whatsappRow: 'Let Korvi put messages in WhatsApp for you',
  whatsappSwitch: 'Use WhatsApp assisted typing',
  announce: ' Tell me about new direct messages (privately first, like new email)',
};

// Slack sends the browser back to this computer's backend by name, as Slack's settings ask for.
export const SLACK_REDIRECT = 'http://localhost:8000/v1/social/callback/slack';

export const messagingAppGuides: Record<string, DeveloperAppGuide> = {
  slack: {
    key: 'slack',
    name: 'Slack',
    idLabel: 'Client ID',
    secretLabel: null,
    redirect: SLACK_REDIRECT,
    steps: [
      "At Slack's app page press Create New App, then From scratch, and pick the workspace.",
      'OAuth & Permissions: add the redirect address below, add the user scopes you want Korvi to use, and turn on PKCE.',
      'Copy the Client ID from Basic Information into the box. No secret is needed.',
    ],
    link: 'https://api.slack.com/apps',
  },
  discord: {
    key: 'discord',
    name: 'Discord',
    idLabel: 'Application ID',
    secretLabel: 'Bot token',
    steps: [
      "At Discord's developer applications page press New Application.",
      'Bot page: add a bot, turn on the Message Content intent, and copy the bot token.',
      'Copy the Application ID from General Information. Korvi then gives you an invite link to add the bot to your server.',
    ],
    link: 'https://discord.com/developers/applications',
  },
};
