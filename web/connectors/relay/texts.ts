// The relay's own sentences: the settings panel for tasks sent from the phone and the web, and the
// chat card for a remote task that waited too long.

export const relayTexts = {
  panelLabel: 'Phone and web',
  intro:
    'Tell Korvi what to do from your phone or the web, and this computer does it when it is on and awake. The answer shows up in the same chat on every device.',
  switchLabel: 'Let my phone and the web send tasks to this computer',
  consentTitle: 'Turn on tasks from your phone and the web?',
  consentParagraphs: [
    "What this allows: when you sign in to Korvi on your phone or on the web and ask for something your computer can do, your computer does it and the answer appears in the same chat. For example: what's on your calendar tomorrow, a note, a reminder, a draft email, the lights.",
    'What it never allows from your phone or the web: clicking and typing in apps, running code or scripts, deleting, moving or overwriting files, money or trades, security or account changes, installing anything, or changing settings. Korvi says that needs you at your computer.',
    'Every email, message or change still waits for your tap on a card (on your phone or on this computer), and approving by voice never counts. Your computer has to be on, awake and signed in to receive a task. You can turn this off here at any time.',
  ],
  consentConfirm: 'Turn on',
  offState: "Off. Your phone and the web can't send anything to this computer.",
  removedState: 'This computer was removed from your account. Turn it on again to pair it.',
  offlineState: "On. Can't reach your account right now; tasks will arrive when it can.",
  notReadyState: "On, but your account's phone and web service isn't available yet.",
  registeredState: 'On. Your phone and the web can send tasks to this computer while it is awake.',
  pairingState: 'On. Pairing this computer with your account…',
  nameLabel: "This computer's name",
  sent: (n: number) => `${n} sent this week`,
  refused: (n: number) => `, ${n} refused`,
  stayLabel: 'Stay reachable from my phone (keep this computer awake while plugged in)',
  stayNote:
    "Keeps your computer from going to sleep on its own while it is plugged in. It can't wake a closed laptop, a computer running on battery or a computer that is shut down.",
  stop: 'Stop all remote access now',
  afterStop: 'Remote access is off. Anything waiting was cancelled.',
  devicesHeading: ' Your computers',
  noDevicesOn: 'This computer will show here once it is paired.',
  notSignedIn:
    "Sign in to your Korvi account (Settings → Account) to use this. It isn't available while Korvi answers with your own AI keys.",
  accessOff: ' · remote access off',
  remove: ' Remove',
  removeTitle: (name: string) => `Remove ${name}?`,
  removeBody: 'It stops receiving tasks from your phone and the web right away.',
  removeConfirm: 'Remove',
  loading: 'Loading…',
  online: 'Online now',
  neverSeen: 'Never seen',
  runNow: 'Run it now',
  running: 'Running…',
  staleOff: 'Phone and web tasks are off on this computer (Settings → Phone and web).',
  staleBusy: 'Your computer is busy with another task. Try again in a moment.',
  staleGone: "That message isn't here any more.",
};
