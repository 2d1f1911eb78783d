// Turning raw work (shell commands, file edits, research steps) into lines a non-technical user can
// read: the kind table, the "looks technical" test, the command explainer and the step title.

import type { ActivityStep } from './types';

export interface KindInfo {
  label: string;
  /** Summary forms; absent kinds count as plain steps. */
  one?: string;
  many?: string;
  icon: string;
}

/** In summary order. */
export const STEP_KINDS: Record<string, KindInfo> = {
  think: { label: 'Thinking', one: 'Thought', many: 'Thought', icon: 'Brain' },
  recall: { label: "Recall what's known", one: 'Recalled 1 thing', many: 'Recalled {n} things', icon: 'BookOpen' },
  search: { label: 'Search', one: 'Searched once', many: 'Searched {n} times', icon: 'Search' },
  read: { label: 'Read a file', one: 'Read 1 file', many: 'Read {n} files', icon: 'FileText' },
  command: { label: 'Run a command', one: 'Ran 1 command', many: 'Ran {n} commands', icon: 'SquareTerminal' },
  edit: { label: 'Edit a file', one: 'Edited 1 file', many: 'Edited {n} files', icon: 'Pencil' },
  generate_image: { label: 'Make a picture', one: 'Made 1 picture', many: 'Made {n} pictures', icon: 'Image' },
  generate_video: { label: 'Make a clip', one: 'Made 1 clip', many: 'Made {n} clips', icon: 'Clapperboard' },
  inspect: { label: 'Look at the result', one: 'Looked at 1 result', many: 'Looked at {n} results', icon: 'Eye' },
  publish: { label: 'Save the result', one: 'Published 1 file', many: 'Published {n} files', icon: 'Upload' },
  background_start: { label: 'Start a background job', icon: 'Layers' },
  background_end: { label: 'Background job ended', icon: 'Layers' },
  note: { label: '', icon: '' },
};

const OTHER_KIND: KindInfo = { label: 'Working', icon: 'Circle' };

export function kindInfo(kind: string): KindInfo {
  return Object.prototype.hasOwnProperty.call(STEP_KINDS, kind) ? STEP_KINDS[kind] : OTHER_KIND;
}

const TOOL_WORDS =
  'cd|ls|rm|cp|mv|cat|npm|npx|pnpm|yarn|pip|pip3|python|python3|node|git|curl|wget|bash|sudo|apt|apt-get|ffmpeg|pytest|mkdir|chmod|sed|grep|tar|unzip';
const TECHNICAL: RegExp[] = [
  /&&|\|\||[|;<>`$]/,
  new RegExp(`^\\s*(?:${TOOL_WORDS})(?=\\s|$)`, 'i'),
  /(?:^|\s)--?[a-z][\w.-]*(?:=|\s|$)/i,
  /[~.]?\/[A-Za-z0-9._-]+\//,
  /\\/,
  /\.(?:py|js|ts|tsx|sh|json|png|jpg|jpeg|mp4|html|css)\b.*[/_][A-Za-z]*\d[A-Za-z]*\d/i,
];

/** Whether a worker's line reads like a command or a path rather than plain words. */
export function looksTechnical(text: string): boolean {
  return TECHNICAL.some((re) => re.test(text));
}

const PM = '(?:npm|pnpm|yarn)';
/** First match wins. */
const EXPLAINED: [RegExp[], string][] = [
  [[new RegExp(`\\b${PM}\\s+(?:ci|install|i|add)\\b`), /\bpip3?\s+install\b/, /\bapt(?:-get)?\s+install\b/], "Install the project's packages"],
  [[new RegExp(`\\b${PM}\\s+(?:run\\s+)?build\\b`), /\bvite\s+build\b/, /\bmake\b/], 'Build the project'],
  [[/\bpytest\b/, new RegExp(`\\b${PM}\\s+(?:run\\s+)?test\\b`), /\bvitest\b/, /\bjest\b/], 'Run the tests'],
  [
    [new RegExp(`\\b${PM}\\s+(?:run\\s+)?(?:dev|start|preview)\\b`), /\bserve\b/, /\bhttp-server\b/, /\buvicorn\b/, /\bflask\s+run\b/],
    'Start the preview',
  ],
  [[/\b(?:eslint|tsc|ruff|prettier|mypy)\b/, new RegExp(`\\b${PM}\\s+(?:run\\s+)?(?:lint|check)\\b`)], 'Check the code'],
  [[/\bgit\s+(?:add|commit)\b/], 'Save the work'],
  [[/\bgit\s+(?:status|diff|log)\b/], 'Look at what changed'],
  [[/\b(?:ffmpeg|ffprobe)\b/], 'Work on the video'],
  [[/\b(?:convert|magick)\b/], 'Work on the picture'],
  [[/^\s*(?:ls|find|tree)\b/], 'Look at the files'],
  [[/^\s*(?:cat|head|tail|grep|sed\s+-n)\b/], 'Read a file'],
  [[/\bmkdir\b/], 'Make a folder'],
  [[/\bpython3?\s+(?:-\S+\s+)*[^\s|;&]+\.py\b/, /\bnode\s+(?:-\S+\s+)*[^\s|;&]+\.m?js\b/], 'Run a script'],
  [[/\b(?:curl|wget)\b/], 'Fetch something from the web'],
];

/** A command line in plain words. */
export function explainCommand(commandLine: string): string {
  const line = commandLine.toLowerCase();
  for (const [patterns, text] of EXPLAINED) if (patterns.some((re) => re.test(line))) return text;
  return 'Run a command';
}

const words = (s: unknown): string => (typeof s === 'string' ? s : '');

/** The line a step shows. */
export function stepTitle(step: Pick<ActivityStep, 'kind' | 'title' | 'text'>): string {
  if (step.kind === 'note') return (words(step.title) || words(step.text)).slice(0, 400);
  const text = (words(step.title) || words(step.text)).replace(/\s+/g, ' ').trim();
  if (!text || looksTechnical(text)) {
    if (step.kind === 'command' && text) return explainCommand(text);
    return kindInfo(step.kind).label;
  }
  return text.slice(0, 120).trimEnd();
}
