// How providers and models are named to the user: the picker's rows and button label, the
// "Answered by" line of a reply and its tooltip, and product names in place of model identifiers.

export type ProviderKey = 'auto' | 'anthropic' | 'openai' | 'xai';
export type Level = 'auto' | 'fastest' | 'most_capable';
export type Research = 'auto' | 'quick' | 'thorough';

export const PROVIDERS: { key: ProviderKey; name: string; hint: string }[] = [
  { key: 'auto', name: 'Auto', hint: 'Korvi picks the AI for each message and says why' },
  { key: 'anthropic', name: 'Claude', hint: 'Writing, coding, analysis; searches the web' },
  { key: 'openai', name: 'ChatGPT', hint: "OpenAI's GPT models" },
  { key: 'xai', name: 'Grok', hint: "xAI's Grok models; searches X and the web" },
];

export const LEVELS: { key: Level; name: string; hint: string }[] = [
  { key: 'auto', name: 'Auto', hint: '' },
  { key: 'fastest', name: 'Faster', hint: 'Quick everyday answers' },
  { key: 'most_capable', name: 'Smarter', hint: 'The strongest model, for hard questions' },
];

export const RESEARCH: { key: Research; name: string }[] = [
  { key: 'auto', name: 'Auto' },
  { key: 'quick', name: 'Quick' },
  { key: 'thorough', name: 'Thorough' },
];

const oneOf = <T extends string>(list: { key: T }[], v: unknown): T =>
  list.find((x) => x.key === v)?.key ?? list[0].key;

export function normalModelChoice(choice: unknown): { provider: ProviderKey; level: Level } {
  const c = choice && typeof choice === 'object' ? (choice as Record<string, unknown>) : {};
  return { provider: oneOf(PROVIDERS, c.provider), level: oneOf(LEVELS, c.level) };
}

export interface NamedModel {
  id: string;
  name: string;
  good_for: string;
}

/** The usable named models per provider; anything malformed is dropped. */
export function keepNamedModels(reply: unknown): Record<string, NamedModel[]> {
  const providers = (reply as { providers?: unknown } | null)?.providers;
  const out: Record<string, NamedModel[]> = {};
  if (!providers || typeof providers !== 'object' || Array.isArray(providers)) return out;
  for (const [key, list] of Object.entries(providers as Record<string, unknown>)) {
    if (!Array.isArray(list)) continue;
    const kept = list.filter((m): m is Record<string, unknown> => {
      if (!m || typeof m !== 'object') return false;
      const r = m as Record<string, unknown>;
      const cost = r.reply_cost_usd;
      return (
        typeof r.id === 'string' &&
        r.id !== '' &&
        typeof r.name === 'string' &&
        r.name !== '' &&
        typeof cost === 'number' &&
        Number.isFinite(cost) &&
        cost > 0 &&
        (r.cost_tier === 1 || r.cost_tier === 2 || r.cost_tier === 3)
      );
    });
    if (kept.length > 0)
      out[key] = kept.map((m) => ({ id: m.id as string, name: m.name as string, good_for: typeof m.good_for === 'string' ? m.good_for : '' }));
  }
  return out;
}

/** The user's own services whose models the picker lists: configured keyed providers and a model server on this computer. */
export function ownModelSources(providers: readonly unknown[]): string[] {
  const keys = ['anthropic', 'openai', 'xai', 'local'];
  return keys.filter((key) =>
    providers.some((p) => {
      const r = p as { provider?: unknown; configured?: unknown; error?: unknown } | null;
      return r?.provider === key && r.configured === true && !r.error;
    }),
  );
}

/** The models of the user's own services by picker row; a model server's models sit under Auto. */
export function ownNamedModels(replies: readonly (readonly [string, unknown])[]): Record<string, NamedModel[]> {
  const out: Record<string, NamedModel[]> = {};
  for (const [source, reply] of replies) {
    const list = (reply as { models?: unknown } | null)?.models;
    if (!Array.isArray(list)) continue;
    const kept = list
      .filter((m): m is { id: string; name: string } => !!m && typeof m.id === 'string' && m.id !== '' && typeof m.name === 'string' && m.name !== '')
      .map((m) => ({ id: m.id, name: m.name, good_for: '' }));
    if (kept.length > 0) out[source === 'local' ? 'auto' : source] = kept;
  }
  return out;
}

/** The picker's button text. */
export function pickerLabel(opts: {
  provider: ProviderKey;
  level: Level;
  namedModel: string | null;
  research: Research | null;
}): string {
  const parts: string[] = [];
  if (opts.provider !== 'auto') parts.push(PROVIDERS.find((p) => p.key === opts.provider)?.name ?? opts.provider);
  if (opts.namedModel) parts.push(opts.namedModel);
  else if (opts.level !== 'auto') parts.push(LEVELS.find((l) => l.key === opts.level)?.name ?? opts.level);
  if (opts.research && opts.research !== 'auto') parts.push(RESEARCH.find((r) => r.key === opts.research)?.name ?? opts.research);
  return parts.length > 0 ? parts.join(' · ') : 'Auto';
}

const DISPLAY: Record<string, string> = { anthropic: 'Claude', openai: 'ChatGPT', xai: 'Grok', google: 'Gemini', venice: 'Korvi' };

export function providerDisplayName(provider: unknown): string {
  if (typeof provider !== 'string' || provider === '') return 'Korvi';
  return DISPLAY[provider] ?? provider[0].toUpperCase() + provider.slice(1);
}

const VERSION = String.raw`\d+(?:\.\d+)*[a-z]?`;
const RULES: [RegExp, string][] = [
  [/claude-[a-z0-9.-]+/g, 'Claude'],
  [new RegExp(String.raw`\bClaude\s+(?:Opus|Sonnet|Haiku|Fable|Mythos)(?:\s+${VERSION})?`, 'g'), 'Claude'],
  [/\bgpt-\d[a-z0-9.-]*/g, 'ChatGPT'],
  [new RegExp(String.raw`\bGPT-${VERSION}(?:[\s-](?:Sol|Luna|Astra|Mini|Nano|Pro|Turbo)\b)?`, 'g'), 'ChatGPT'],
  [/\bo\d(?:-mini|-pro)?\b/g, 'ChatGPT'],
  [/\bgrok-\d[a-z0-9.-]*/g, 'Grok'],
  [new RegExp(String.raw`\bGrok\s+${VERSION}(?:\s+(?:Fast|Mini|Heavy|Code)\b)?`, 'g'), 'Grok'],
  [/\bgemini-\d[a-z0-9.-]*/g, 'Nano Banana'],
  [new RegExp(String.raw`\bNano Banana\s+${VERSION}(?: Lite\b)?`, 'g'), 'Nano Banana'],
  [new RegExp(String.raw`\bRunway Gen-${VERSION}(?: Turbo\b)?`, 'g'), 'Runway'],
  [new RegExp(String.raw`\bgen${VERSION}(?:_turbo)?\b`, 'g'), 'Runway'],
  [new RegExp(String.raw`\bKling\s*${VERSION}`, 'g'), 'Kling'],
];
const REPEATED = /\b(Claude|ChatGPT|Grok|Nano Banana|Runway|Kling)(?:\s+\1\b)+/g;

/** Product names in place of model identifiers, for route reasons and task log lines. */
export function simplifyModelNames(text: string): string {
  let out = text;
  for (const [re, name] of RULES) out = out.replace(re, name);
  return out.replace(REPEATED, '$1');
}

const NAMES_A_PRODUCT = /\b(?:claude|chatgpt|openai|gpt|grok|venice|gemini|anthropic|xai)\b/i;

export function reasonText(reason: unknown): string {
  if (typeof reason !== 'string' || reason.trim() === '') return '';
  if (NAMES_A_PRODUCT.test(reason)) return /search/i.test(reason) ? 'searched the web' : 'your choice';
  return simplifyModelNames(reason.trim());
}

export interface Route {
  provider?: string;
  model?: string;
  label?: string;
  picked_model?: unknown;
  chosen_by?: string;
  how?: string;
  rule_why?: string;
  reason?: string;
  cost_usd?: number;
  classifier_cost_usd?: number;
  note?: string;
}

export function routeOf(v: unknown): Route | null {
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Route) : null;
}

/** "Answered by …" with the reason and the time, for a reply's meta line. */
export function answeredBy(route: Route | null, time: string): string {
  let line: string;
  if (route?.picked_model && route.label) line = `Answered by ${route.label}`;
  else if (route?.chosen_by === 'you') line = `Answered by ${providerDisplayName(route.provider)}`;
  else {
    const why = reasonText(route?.reason);
    line = why ? `Answered by Korvi · ${why}` : 'Answered by Korvi';
  }
  return time ? `${line} · ${time}` : line;
}

const money = (n: number) => `$${n.toFixed(4)}`;

export function routeTooltip(route: Route | null): string {
  if (!route) return '';
  const lines: string[] = [];
  const why = reasonText(route.reason);
  lines.push(`Why: ${why || (route.chosen_by === 'you' ? 'your choice' : 'Auto')}`);
  if (route.chosen_by !== 'you' && typeof route.how === 'string' && /keyword/i.test(route.how)) {
    const ruleWhy = typeof route.rule_why === 'string' && route.rule_why ? route.rule_why : 'the fast model did not decide this one';
    lines.push(`Auto used its keyword rule: ${ruleWhy}.`);
  }
  if (typeof route.cost_usd === 'number' && Number.isFinite(route.cost_usd)) {
    const check = route.classifier_cost_usd;
    const extra = typeof check === 'number' && check > 0 ? ` (incl. ${money(check)} for Auto's routing check)` : '';
    lines.push(`Cost: ${money(route.cost_usd)}${extra}`);
  }
  if (route.note) lines.push('Korvi used a different AI than the one you picked.');
  return lines.join('\n');
}
