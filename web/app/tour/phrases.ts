// How a typed or spoken sentence asks for the tour, and the short commands that steer it.

export type TourCommand = 'stop' | 'next' | 'back' | 'pause' | 'resume';

const MAX_REQUEST_WORDS = 14;
const MAX_COMMAND_WORDS = 5;

/** Lower case, anything but letters, digits, apostrophes and blanks made a blank, blanks collapsed. */
export function normaliseUtterance(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9' ]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

const wordCount = (t: string) => (t ? t.split(' ').length : 0);

// Whole words only: a phrase starts at the text's start or after a blank, and ends likewise.
const REQUESTS: readonly RegExp[] = [
  /(?:^| )tour of (?:korvi control|korvi|the app|this app|the whole app)(?= |$)/,
  /(?:^| )(?:take|start|begin|do|run|give me|want|like|need|show me)(?: me)?(?: on)? (?:(?:a|the|an) )?(?:(?:quick|guided|short|little) )?(?:app )?tour(?: please)?$/,
  /(?:^| )show me around(?: (?:the app|korvi control|korvi|here))?$/,
  /(?:^| )walk me through (?:(?:the|this) )?(?:app|korvi control|korvi)(?= |$)/,
  /^(?:a )?(?:quick )?tour(?: please)?$/,
];

/** A short sentence that asks for a tour of the app or to be shown around. */
export function isTourRequest(text: string): boolean {
  const t = normaliseUtterance(text);
  const words = wordCount(t);
  if (words === 0 || words > MAX_REQUEST_WORDS) return false;
  return REQUESTS.some((re) => re.test(t));
}

const LEADING = /^(?:(?:ok|okay|hey korvi|korvi|please) )+/;
const STOP = /^(?:stop|quit|exit|end|cancel)(?: the)?(?: tour)?(?: now)?$/;
const STOP_WORDS = new Set(["that's enough", 'that is enough', 'enough', 'stop it', "i'm done"]);
const NEXT = new Set(['next', 'next step', 'skip', 'skip this', 'skip it', 'go on', 'move on']);
const BACK = new Set(['go back', 'back', 'previous', 'previous step', 'go to the last one']);
const PAUSE = new Set(['pause', 'hold on', 'wait', 'one second', 'one sec']);
const RESUME = new Set(['resume', 'continue', 'keep going', 'go on', 'carry on', 'yes', 'yeah', 'yep', 'sure', 'go ahead']);
const GO_ON = new Set(['continue', 'keep going', 'carry on']);

/** The tour command a short sentence gives, or null; "yes" and "continue" resume only a paused tour. */
export function tourCommand(text: string, paused: boolean): TourCommand | null {
  const t = normaliseUtterance(text).replace(LEADING, '');
  const words = wordCount(t);
  if (words === 0 || words > MAX_COMMAND_WORDS) return null;
  if (STOP.test(t) || STOP_WORDS.has(t)) return 'stop';
  if (NEXT.has(t)) return 'next';
  if (BACK.has(t)) return 'back';
  if (PAUSE.has(t)) return 'pause';
  if (paused && RESUME.has(t)) return 'resume';
  if (!paused && GO_ON.has(t)) return 'next';
  return null;
}
