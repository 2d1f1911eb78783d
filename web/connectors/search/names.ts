// Connector names as the page compares them, the categories and the synonym table the search uses.

function nameKey(name: string): string {
  return name
    .toLowerCase()
    .replace(/\([^)]*\)/g, ' ')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

/** Two names for the same card: equal once simplified, or one followed by more words ("google" and "google calendar"). */
export function connectorNameMatch(a: string, b: string): boolean {
  const x = nameKey(a);
  const y = nameKey(b);
  if (!x || !y) return false;
  return x === y || x.startsWith(`${y} `) || y.startsWith(`${x} `);
}

export const searchCategories = ['Social', 'Stores', 'Google', 'Business', 'Marketing', 'Money', 'Home', 'Market data', 'Creative', 'Developer'] as const;

const BY_NAME: Record<string, string> = {};
const nameRows: [string, string[]][] = [
  ['Social', ['x', 'x (twitter posts)', 'x (twitter)', 'instagram', 'facebook pages', 'tiktok', 'youtube', 'threads']],
  ['Marketing', ['meta ads']],
  ['Developer', ['github', 'railway', 'netlify', 'n8n']],
  ['Market data', ['twelve data', 'tradingview', 'coinmarketcap', 'coindesk']],
  ['Stores', ['shopify', 'wordpress', 'woocommerce', 'wix']],
  ['Money', ['stripe', 'paypal']],
];
for (const [cat, names] of nameRows) for (const n of names) BY_NAME[n] = cat;

const BY_GROUP: Record<string, string> = {
  Social: 'Social',
  'Websites & stores': 'Stores',
  Google: 'Google',
  Business: 'Business',
  Marketing: 'Marketing',
  Money: 'Money',
  Home: 'Home',
  Car: 'Home',
  'Domains & hosting': 'Developer',
  Automation: 'Developer',
  Developer: 'Developer',
  Data: 'Market data',
  'Market data': 'Market data',
  Creative: 'Creative',
};

export function connectorCategory(item: { name: string; group?: string }): string {
  return BY_NAME[item.name.toLowerCase()] ?? BY_GROUP[item.group ?? ''] ?? item.group ?? '';
}

// Typed word -> names of the connectors it means, in the order the first matching key wins.
const rows: [string[], string[]][] = [
  [['twitter', 'tweet', 'tweets', 'x'], ['x']],
  [['facebook', 'fb'], ['facebook pages', 'meta ads']],
  [['meta'], ['facebook pages', 'meta ads', 'instagram']],
  [['ig', 'insta', 'gram', 'reels'], ['instagram']],
  [['tik tok', 'tt', 'douyin'], ['tiktok']],
  [['gmail', 'google mail'], ['gmail']],
  [['email'], ['gmail', 'outlook', 'resend']],
  [['mail'], ['gmail', 'outlook']],
  [['calendar'], ['google calendar', 'outlook', 'calendly']],
  [['gcal'], ['google calendar']],
  [['drive', 'docs', 'sheets'], ['google drive']],
  [['ga', 'ga4', 'analytics'], ['google analytics']],
  [['gsc'], ['search console']],
  [['seo'], ['search console', 'semrush']],
  [['ads'], ['google ads', 'meta ads']],
  [['youtube', 'yt'], ['youtube']],
  [['woo'], ['woocommerce']],
  [['wp'], ['wordpress']],
  [['store'], ['shopify', 'woocommerce']],
  [['shop'], ['shopify']],
  [['hue'], ['philips hue']],
  [['lights'], ['philips hue', 'home assistant']],
  [['thermostat', 'thermostats'], ['honeywell home', 'home assistant', 'google nest']],
  [['ha'], ['home assistant']],
  [['car', 'cars', 'vehicle', 'ev', 'electric car', 'charging', 'model 3', 'model y'], ['tesla']],
  [['google home', 'camera', 'cameras', 'doorbell'], ['google nest']],
  [['smart home'], ['philips hue', 'home assistant', 'google nest', 'honeywell home']],
  [['ecobee', 'ring', 'alexa'], ['home assistant']],
  [['payments'], ['stripe', 'paypal']],
  [['crypto'], ['coinmarketcap', 'coindesk', 'tradingview']],
  [['stocks'], ['twelve data', 'tradingview']],
  [['charts'], ['tradingview']],
  [['office', 'microsoft', 'hotmail'], ['outlook']],
  [['deploy'], ['railway', 'netlify']],
  [['code', 'git'], ['github']],
  [['workflows', 'zapier'], ['n8n']],
  [['groceries'], ['instacart']],
  [['leads'], ['apollo', 'hunter']],
  [['inbox'], ['gmail', 'outlook']],
  [['send email'], ['gmail', 'outlook', 'resend']],
  [['meetings'], ['calendly']],
  [['domain', 'domains', 'dns'], ['cloudflare', 'godaddy', 'hostinger']],
  [['hosting'], ['hostinger', 'cloudflare']],
  [['cf'], ['cloudflare']],
  [['go daddy'], ['godaddy']],
  [['vps'], ['hostinger']],
  [['nameservers'], ['cloudflare', 'godaddy', 'hostinger']],
];

export const searchSynonyms: [string, string[]][] = rows.flatMap(([keys, targets]) => keys.map((k): [string, string[]] => [k, targets]));
