// The Google card's own sentences, and the mail privacy line the Outlook card shares.

export const mailPrivacyLine = 'Korvi reads your mail only to answer you. What he reads is not saved to memory or skills.';

export const GOOGLE_TEXT = {
  head: 'Google',
  notConnected: 'Not connected',
  description:
    'Gmail, Calendar, Drive & Docs, Contacts, Search Console, Analytics, Business Profile, YouTube and Google Ads. Each project chooses which account it uses.',
  couldntLoad: "Couldn't load Google.",
  setupLead: 'First, your Google Cloud sign-in client',
  setupTail: ' (one time):',
  setupSteps: (redirect: string) => [
    "Go to Google's cloud console and create a project (for example named “Korvi”).",
    'APIs & Services → Library: enable the APIs for the products you want (Gmail API, Google Calendar API, Google Drive/Docs/Sheets/Slides APIs, People API, Search Console API, Google Analytics Data + Admin APIs, YouTube Data API v3 + YouTube Analytics API, Google Ads API, Business Profile APIs).',
    'Google Auth Platform → Branding / Audience: User type External, publishing status Testing, and add your own Google addresses as test users.',
    'Google Auth Platform → Data access: nothing to add here — Korvi asks for the scopes when you connect.',
    'Clients → Create client → Application type “Desktop app”. Copy the Client ID and Client secret.',
    `Paste them below. (Korvi signs in through ${redirect}; Desktop clients allow it without adding anything.)`,
  ],
  clientId: 'Client ID',
  clientIdPlaceholder: '1234567890-abc123.apps.googleusercontent.com',
  clientSecret: 'Client secret',
  clientSecretPlaceholder: 'GOCSPX-…',
  saveClient: ' Save on this computer',
  clientFields: 'the Client ID and the Client secret',
  couldntSave: "Couldn't save.",
  approvals: 'Sending, deleting, sharing and every other change ask first and name the Google account they use.',
  isDefault: 'Default · Everyday chats',
  expired: ' Sign-in expired',
  noProducts: 'No products yet',
  reconnect: ' Reconnect Google',
  addProducts: ' Add products',
  makeDefault: ' Make default',
  disconnect: ' Disconnect',
  disconnectTitle: (email: string) => `Disconnect ${email}?`,
  disconnectBody:
    "Korvi removes this account's sign-in from this computer and asks Google to revoke it. Projects using it will need another account.",
  disconnected: (email: string) => `Disconnected ${email}.`,
  couldntDisconnect: "Couldn't disconnect.",
  restricted: 'Restricted scope',
  sensitive: 'Sensitive scope',
  basic: 'Basic scope',
  asksFirst: (what: string) => `Asks you first: ${what}.`,
  continueInBrowser: ' Continue in the browser',
  newProducts: 'a Google service this account doesn’t have yet',
  connectAnother: 'Connect another Google account',
  connectFirst: 'Connect Google',
  connectTail: ' — tick what Korvi may use. You can add more later.',
  connect: ' Connect Google',
  oneService: 'at least one Google service above',
  waiting: ' Waiting for you to finish signing in in the browser…',
  couldntStart: "Couldn't start the sign-in.",
};

export const accountsPill = (n: number) => `${n} ${n === 1 ? 'account' : 'accounts'}`;
