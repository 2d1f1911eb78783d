// What the Personalization tab and the own-keys prompt say.

export const BASE_STYLES: { value: string; label: string; hint: string }[] = [
  { value: 'balanced', label: 'Balanced (default)', hint: 'Friendly and helpful, a little humor, gets to the point' },
  { value: 'buddy', label: 'Buddy', hint: 'Easygoing and funny, talks like a friend' },
  { value: 'pro', label: 'Pro', hint: 'Sharp and no-nonsense, short answers' },
  { value: 'candid', label: 'Candid', hint: 'Blunt: says when an idea is bad, and suggests a better one' },
  { value: 'coach', label: 'Coach', hint: 'Encouraging, keeps you on track' },
  { value: 'calm', label: 'Calm', hint: 'Gentle and patient, good for stressful moments' },
];

export const CHARACTERISTICS: [string, string][] = [
  ['warmth', 'Warmth'],
  ['enthusiasm', 'Enthusiasm'],
  ['humor', 'Humor'],
  ['answer_length', 'Answer length'],
  ['headers_lists', 'Headers and lists'],
  ['emoji', 'Emoji'],
];

export const LEVELS: [string, string][] = [
  ['less', 'Less'],
  ['default', 'Default'],
  ['more', 'More'],
];

export const SENSITIVITIES: [string, string][] = [
  ['low', 'Low'],
  ['normal', 'Normal'],
  ['high', 'High'],
];

export const INSTRUCTIONS_MAX = 1500;
export const INSTRUCTIONS_NEAR = 1350;

export const PERSONAL_TEXT = {
  saving: 'Saving…',
  saved: 'Saved',
  notSaved: (reason: string) => `Not saved: ${reason}`,
  saveFallback: 'try again.',
  loadFailed: "Couldn't load your settings.",
  loading: 'Loading your settings',
  memory: 'Memory',
  memoryTitle: 'Enable memory',
  memoryDetail: 'Korvi uses and suggests facts About you. Project notes and files keep working inside their project either way.',
  manageMemory: 'Manage memory',
  instructions: 'Custom instructions',
  instructionsIntro: 'Give Korvi extra instructions and context for all chats.',
  instructionsPlaceholder: "I'm a nurse in Leeds. Call me Sam, and keep answers short on weekdays.",
  counter: (n: number) => `${n} / ${INSTRUCTIONS_MAX}`,
  personality: "Korvi's personality",
  personalityIntro: "Sets how Korvi talks to you. It doesn't change what he can do.",
  baseStyle: 'Base style and tone',
  characteristics: 'Characteristics',
  writing: 'Writing',
  writingTitle: 'Reference my writing style',
  writingDetail:
    'When you ask Korvi to write something as you (an email, a post, a reply), he looks at a few of your own messages — and project files you marked as your writing — as style examples.',
  voice: 'Voice',
  sensitivity: 'Interrupt sensitivity',
  sensitivityDetail:
    'How easily talking over Korvi stops him. On the computer\'s own speakers he ignores his own voice; with headphones he listens more closely. Low suits a noisy room.',
  additional: 'Additional settings',
  toneTitle: 'Hear my tone of voice',
  toneDetail:
    'During Talk, Korvi notices if you laugh, raise your voice, cry, scream or sigh, and responds like a person would. Analyzed on this computer only.',
};

// The switches of "Additional settings" before the review team, in their order.
export const SWITCHES: { field: string; title: string; detail: string }[] = [
  {
    field: 'show_model_chip',
    title: 'Show which AI answered',
    detail: 'A small “Answered by Korvi” note under each reply, with the kind of answer (quick answer, searched the web…). Second opinions still name the AI that wrote them.',
  },
  {
    field: 'fast_answers',
    title: 'Fast answers',
    detail: 'Uses a quicker model for spoken replies and short, simple questions. Tasks, coding, documents and complex questions always get the full model.',
  },
  {
    field: 'web_search',
    title: 'Web search',
    detail: 'Korvi searches the web for current and local questions — places, prices, news, weather, scores — and shows his sources under the reply.',
  },
  {
    field: 'project_files_search',
    title: 'Project files search',
    detail: "Korvi automatically searches the current project's files. Off: he only uses them when you ask about them.",
  },
  { field: 'voice_enabled', title: 'Voice', detail: 'Talk and spoken replies. Off hides them entirely.' },
];

export const CONSENT_TEXT = {
  title: 'Let Korvi hear your tone of voice?',
  notNow: 'Not now',
  turnOn: 'Turn it on',
};

export const KEY_TEXT = {
  eyebrow: 'SET UP KORVI',
  title: 'Add your AI keys',
  intro: "Korvi answers with your own AI accounts. Until a key is added he can't reply — he won't pretend with a stand-in model.",
  anthropicLabel: 'Claude (Anthropic) — needed',
  anthropicHint: "Make one in Anthropic's developer console, under API keys. Korvi answers with Claude.",
  anthropicPlaceholder: 'sk-ant-…',
  note: "Keys stay on this computer where only you can read them — never shown again — and they don't carry over to another computer, so you add them once on each computer.",
  later: 'Later',
  start: 'Start using Korvi',
  save: 'Save',
  checking: 'Checking…',
  savedHere: 'Saved on this computer.',
  replacePlaceholder: 'Saved — paste a new one to replace it',
  refused: "That key wasn't accepted.",
};
