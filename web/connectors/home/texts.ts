// Every fixed sentence of the home and car connections and their chat cards.

export const HOME_TEXT = {
  heading: 'Home',
  openPanel: 'Open the Home panel',
  openPanelAfter: ' Rooms, lights, thermostats and doors, next to your chat.',
  rules:
    'Lights, switches, scenes and media just happen. Thermostat changes ask first. Locks, garage doors, gates, alarms and cameras ask every time and are never retried on their own. Everyday chats can use the home; a project only if you turn it on.',
  hueName: 'Philips Hue',
  hueWhat: 'Direct to your Hue Bridge on the home network: rooms, zones, lights and scenes, live.',
  haName: 'Home Assistant',
  haWhat:
    'Everything else: the Honeywell 9000 thermostat, locks, the garage (ratgdo, Aladdin Connect), SmartThings, Tesla and most other brands. Korvi only sees what Home Assistant exposes to assistants.',
  resideoName: 'Honeywell Home',
  resideoWhat: 'Round and T-Series thermostats (Resideo). Checked about every 5 minutes, so it shows when it was last updated.',
  test: ' Test',
  disconnect: ' Disconnect',
  disconnectBody: 'Korvi removes its key from this computer and stops using these devices.',
  hueFind: ' Find my Hue Bridge',
  hueFinding: 'Looking for Hue Bridges on your network…',
  hueNone: 'No bridge found automatically. Type its IP address (Hue app → Settings → Bridges → your bridge).',
  hueIp: 'Bridge IP address',
  huePress: 'Press the button on your Hue Bridge, then click Continue.',
  hueAlready: 'This bridge is already connected.',
  continue: 'Continue',
  pairing: 'Pairing…',
  haOpen: ' Connect Home Assistant',
  haSteps: [
    'In Home Assistant, open your profile (bottom left) → Security → Long-lived access tokens → Create token, name it “Korvi”, and copy it.',
    "Settings → Voice assistants → Expose: tick what Korvi may see and control. Korvi only sees what's exposed there.",
    "Paste Home Assistant's address (usually http://homeassistant.local:8123) and the token below.",
  ],
  haAddress: 'Home Assistant address',
  haDefaultAddress: 'http://homeassistant.local:8123',
  haToken: 'Long-lived access token',
  haSave: ' Save on this computer and connect',
  checking: 'Checking…',
  resideoOpen: ' Connect Honeywell Home',
  resideoIntro:
    'For Honeywell Home Round and T-Series thermostats. (A Honeywell 9000 / Total Connect Comfort model connects through Home Assistant.)',
  resideoSignUp: 'At the Honeywell Home developer site (developer.honeywellhome.com), sign up and create an app named “Korvi”.',
  resideoCopy:
    "Copy the app's Consumer Key and Consumer Secret into the boxes below, then Connect Honeywell Home and sign in with your Honeywell Home account.",
  resideoKey: 'Consumer Key',
  resideoSecret: 'Consumer Secret',
  resideoSave: ' Save on this computer and sign in',
  resideoSignIn: ' Sign in to Honeywell Home',
  nestName: 'Google Nest',
  nestWhat:
    'Thermostats (setting one asks first), and motion, person and doorbell events from cameras. Pictures show here only when you open them, and never go to the AI unless you ask what a camera sees.',
  nestNone: 'No events yet.',
  nestClip: 'Play the clip',
  nestPicture: 'Show the picture',
  nestConnect: ' Connect Google Nest',
  nestNotReady:
    "Google Nest needs Korvi Control's Device Access project. Google's sandbox is for personal use until Google approves Korvi for everyone.",
  nestDisconnectTitle: 'Disconnect Google Nest?',
  nestDisconnectBody: 'Korvi removes the Nest sign-in and every kept event.',
  reopen: ' Then reopen this page.',
  snapshot: 'Camera snapshot',
  connected: 'Connected',
  notConnected: 'Not connected',
  throughHa: 'Through Home Assistant',
  carHeading: ' Car',
  teslaWhat:
    'Battery, charging, climate, locks, Sentry and tires. Locking, climate and charging ask first; unlocking, the trunk, windows and remote start ask every time with a warning.',
  signInAgain: ' · sign in again',
  teslaDisconnectTitle: 'Disconnect Tesla?',
  teslaDisconnectBody: "Korvi removes the Tesla sign-in from this computer and forgets the car's last data.",
  shareLocation: " Share the car's location with Korvi (only when you ask; never stored)",
  shareLocationLabel: "Share the car's location with Korvi",
  teslaConnect: ' Connect Tesla',
  addKey: "Add Korvi's key to the car",
  hide: 'Hide',
  teslaNotReady: "Korvi Control's Tesla app isn't set up yet.",
  asleep: 'The car is asleep.',
  wakeNote: 'Fresh data would wake it, which uses a little battery.',
  wakeAsk: 'Say “wake it” if you\'d like that.',
  keyTitle: "Add Korvi's key to your car",
  keyWhy: 'Tesla only accepts commands from apps whose key is on the car. You add it once, in the Tesla app, with your phone near the car.',
  keyOpen: ' Open the key link',
  consentLead: 'Before you connect',
  watch: ' Watch the house ',
  watchNote: 'Korvi watches while this computer is awake.',
  alertEyebrow: "HOME · WHILE YOU'RE AWAY",
  today: 'Today at home',
  nothingToday: 'Nothing yet today.',
  awayEnded: 'Away mode has ended.',
  showCamera: ' Show the camera picture',
  alertNote:
    " Korvi only alerts you — it never contacts anyone else or emergency services, and never unlocks or disarms anything while you're away.",
  close: 'Close',
} as const;

export const hueFound = (bridges: { name: string; ip: string }[]) =>
  `Found ${bridges.map((b) => `${b.name} (${b.ip})`).join(', ')}.`;
export const hueConnected = (n: number) => `Connected to your Hue Bridge (${n} ${n === 1 ? 'light' : 'lights'}).`;
export const disconnectTitle = (label: string) => `Disconnect ${label}?`;
export const resideoCallback = (url: string) => `Set its Callback URL to ${url} exactly.`;
export const nestKept = (days: unknown) => `Recent events (kept ${String(days ?? '')} days on this computer)`;
export const NEST_KINDS: Record<string, string> = { doorbell: 'Doorbell', person: 'Person', sound: 'Sound' };
