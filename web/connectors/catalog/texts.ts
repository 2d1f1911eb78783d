// What the connectors page says. Keys and sign-ins are kept in the desktop's keyring (or a private
// file only this user can read), so the texts speak of "this computer", not a particular store.

export const CATALOG_TEXT = {
  intro:
    'Services Korvi can use as tools in chat and in scheduled tasks. Reading happens when Korvi needs it; anything that changes something asks you first, every time. Keys stay on this computer and are never shown to the AI.',
  devices:
    'Connections are kept on each computer. If you turn it on, Korvi shows which ones you use on your other devices and helps you connect them here.',
  loading: 'Loading connectors…',
  engine: "Korvi can't reach its engine. ",
  keyKept: 'Saved on this computer. Korvi never shows it again, never sends it to the AI and never writes it to a log.',
  keyFailed: "The key didn't work.",
  customHeading: ' Custom connectors',
  customAdd: ' Add a custom connector',
  customIntro:
    "Connect a service Korvi doesn't have built in. Read-only tools run when Korvi needs them; every other tool asks first, and deletes or anything about money ask every time.",
  noCustom: 'No custom connectors yet.',
  comingSoon: (reason?: string) => `Coming soon · ${reason || 'Needs approval from the service first'}`,
  signedIn: (identity: string) => (/^signed in/i.test(identity) ? identity : `Signed in: ${identity}`),
  disconnectTitle: (name: string) => `Disconnect ${name}?`,
  disconnectKeyBody: 'Korvi removes the key from this computer and stops using this connector, including in scheduled tasks.',
  presetConnected: (id: string, name: string) =>
    id === 'wix'
      ? "Connected through Wix's official MCP server. Pick each project's site with the store button next to the project; anything that changes a site asks you first."
      : `Connected through ${name}'s official MCP server. Its tools are listed under MCP servers below; anything that changes things asks you first.`,
  wixKeyOpen: "Wix's sign-in didn't work? Use an API key instead",
  wixKeyLabel: 'Wix API key',
  wixAccountLabel: 'Account ID',
  wixAccountPlaceholder: 'From the API Keys page',
  wixKeySave: ' Save on this computer and connect',
  presetApprovals: 'Anything that changes something asks first, with the exact change and the account it will use.',
  laterSection: "This part of Connectors isn't in this version of Korvi yet.",
  serverName: 'Model server on this computer',
  serverIntro:
    'Korvi answers with a model server running on this computer that speaks the OpenAI chat API. Your chats then stay on this computer.',
  serverLabel: 'Address',
  serverPlaceholder: 'http://127.0.0.1:11434',
  serverSave: 'Save',
  serverSaving: 'Checking…',
  serverRemove: 'Remove',
  serverNone: 'Not set up',
  serverSet: 'Address saved',
  serverRemoved: 'Removed. Korvi no longer asks that server.',
  serverAnswers: (n: number) => `Saved. The server answers and offers ${n} ${n === 1 ? 'model' : 'models'}.`,
  serverSilent: (detail: string) => `Saved, but it didn't answer: ${detail}`,
  serverModel: 'Model',
  serverFirstModel: "The server's first model",
} as const;
