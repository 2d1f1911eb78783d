// The Outlook card's own sentences.

export const OUTLOOK_TEXT = {
  head: 'Outlook',
  description:
    'Mail and calendar of work (Microsoft 365) and personal Outlook accounts. Sending, forwarding, deleting and calendar changes ask first.',
  approvals: 'Sending, forwarding, deleting and calendar changes always ask first, naming the account.',
  isDefault: ' Default · Everyday chats',
  makeDefault: 'Make default',
  disconnect: ' Disconnect',
  disconnected: 'Disconnected.',
  couldntDisconnect: "Couldn't disconnect.",
  connect: 'Connect Outlook',
  addAccount: 'Add an account',
  steps: (callback: string) => [
    'In Microsoft’s Entra admin center open App registrations → New registration, name it “Korvi”, and choose accounts in any organizational directory and personal Microsoft accounts.',
    `Add the redirect URI ${callback} under the platform “Public client/native (mobile & desktop)”, and set Authentication → Allow public client flows to Yes.`,
    'API permissions → Microsoft Graph → Delegated: Mail.ReadWrite, Mail.Send, Calendars.ReadWrite, offline_access, User.Read.',
    'Copy the Application (client) ID below, then sign in.',
  ],
  clientId: 'Application (client) ID',
  clientIdPlaceholder: '1a2b3c4d-…',
  clientIdWhat: 'the Application (client) ID',
  saveAndSignIn: 'Save and sign in',
  signIn: ' Sign in',
};
