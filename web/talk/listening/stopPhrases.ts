// "Stop", "never mind", "ok Korvi stop please": short phrases that end what Korvi is doing.

export const STOP_PHRASES = [
  'stop',
  'wait',
  'cancel',
  'never mind',
  'nevermind',
  'hold on',
  'hold up',
  'abort',
  'enough',
  "that's enough",
  'stop it',
  'stop that',
];

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const phrases = [...STOP_PHRASES].sort((a, b) => b.length - a.length).map(escape).join('|');
const STOP_RE = new RegExp(
  `^\\W*(?:(?:ok|okay|hey|korvi|please|just|oh)\\W+)*(?:${phrases})(?:\\W*(?:please|korvi|now|it|that|everything|all of that))*\\W*$`,
  'i',
);

export function isStopPhrase(text: string): boolean {
  return STOP_RE.test(text.trim().replace(/[\u2018\u2019]/g, "'"));
}
