// What feedback, bug reports, My requests and the self-test cards say.

export const LIMIT = 2_000;
export const BOX_LIMIT = 2_200;

export const KINDS: [string, string][] = [
  ['feature', 'Feature request'],
  ['feedback', 'Feedback'],
  ['broken', "Something's broken"],
];

export const STATES: Record<string, string> = { received: 'Received', review: 'Under review', done: 'Done', not_now: 'Not now' };

export const SEVERITIES: [string, string][] = [
  ['small', 'Small annoyance'],
  ['blocks', 'Blocks my work'],
  ['lost', 'Lost data or money'],
];

export const FEEDBACK_TEXT = {
  feedbackSection: 'Send feedback or a feature request',
  bugSection: 'Report a bug',
  ratingLine:
    'Korvi may ask how a conversation went. Your answer helps improve Korvi. It never includes your messages unless you write them in the comment.',
  kindGroup: 'What kind of message is this?',
  message: 'Your message',
  placeholder: 'Tell us in your own words…',
  canEmail: 'You can email me about this',
  onlyTyped: "Nothing from your chats, files, screen or logs is sent with this. Only what you type here, and which app you're using.",
  send: 'Send',
  sending: 'Sending…',
  thanks: 'Thanks, we got it.',
  follow: 'You can follow it under My requests in Settings → Account.',
  another: 'Send another',
  reportAnother: 'Report another',
  happened: 'What happened?',
  happenedPlaceholder: 'Tell us what went wrong…',
  expected: 'What did you expect?',
  howBad: 'How bad is it?',
  optional: '(optional)',
  details: 'Include technical details to help fix this',
  withoutDetails: "Without technical details, only the words you type here and which app you're using are sent.",
  detailsRegion: 'Technical details that will be sent',
  exactly: 'This is exactly what will be sent with your report, and nothing else. No chats, files, names, emails, keys or screenshots.',
  gettingDetails: 'Getting the details…',
  myRequests: 'My requests',
  nothingYet: "You haven't sent anything yet.",
  draftNote: 'Nothing is sent until you press Send.',
};

export const SELFTEST_TEXT = {
  head: 'Full self-test',
  running: "Running. The summary appears here when it's done (a few minutes).",
  starting: 'Starting…',
  startFailed: "Couldn't start the self-test.",
  since: 'Since last time: ',
  open: 'Open the full report',
};
