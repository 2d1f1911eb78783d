// The guided tour's texts and its steps, in the order they are shown.

export const TOUR_TEXT = {
  intro: "Okay, here's a quick tour. It takes about three minutes. I won't change anything or send anything. Say stop any time.",
  outro: "That's the tour. Want me to show you anything again?",
  keepGoing: 'Want to keep going?',
  finished: 'Tour finished',
  progress: (n: number, count: number) => `Step ${n} of ${count}`,
  name: 'Guided tour',
  sampleTag: 'Sample',
  sample: 'This is a sample reply, only for the tour.',
  sampleLabels: ['Second opinion', 'Share', 'Copy'],
  back: 'Back',
  pause: 'Pause',
  resume: 'Resume',
  next: 'Next',
  again: 'Show again',
  quit: 'Quit tour',
  close: 'Close',
} as const;

export interface TourStep {
  id: string;
  /** The `data-tour` value of the element the step rings. */
  target: string;
  title: string;
  /** Spoken and shown as the caption. */
  say: string;
  /** A settings tab the step opens. */
  tab?: string;
  /** The step shows the tour's own sample reply. */
  sample?: boolean;
  macOnly?: boolean;
  needs?: 'home_connected';
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    id: 'chat-box',
    target: 'chat-box',
    title: 'The chat box',
    say: 'This is the chat box. Type here, or press the mic to talk. Korvi answers in text, and out loud when Voice replies is on.',
  },
  {
    id: 'model-picker',
    target: 'model-picker',
    title: 'Auto and your choice',
    say: 'Next to it is the picker. Auto lets Korvi choose the best fit for each question. You can also pick a family, and whether you want the fastest or the most capable.',
  },
  {
    id: 'talk',
    target: 'talk',
    title: 'Talk',
    say: 'This is Talk. Turn it on for hands-free voice, and Korvi listens while you speak. There are three modes: Hands-free, Hold to talk, and Say “Korvi” first.',
  },
  {
    id: 'second-opinion',
    target: 'sample-reply',
    sample: true,
    title: 'Second opinions',
    say: 'Under any reply you can ask for a second opinion. Another model answers the same question, and you see where the two agree.',
  },
  {
    id: 'share-private',
    target: 'sample-reply',
    sample: true,
    title: 'Share and Private chat',
    say: "Share makes a read-only link you can stop sharing any time. To keep a chat out of your history, open the Korvi menu and start a private chat. It isn't saved: no history, no memory, no tasks, and it's erased when you close it. The AI service still processes your messages to answer them.",
  },
  {
    id: 'projects',
    target: 'sidebar-projects',
    title: 'Projects',
    say: 'Projects keep related chats, notes, files and skills together, so work for one client or one idea stays in one place. Everyday chats live outside any project.',
  },
  {
    id: 'skills',
    target: 'sidebar-skills',
    title: 'Skills library',
    say: 'The Skills library holds the skills Korvi can use. You switch them on for each project, and you can add your own.',
  },
  {
    id: 'scheduled',
    target: 'sidebar-scheduled',
    title: 'Scheduled',
    say: 'Scheduled shows the tasks Korvi runs on a timetable, like a weekly report. Nothing runs until you approve it, and each run shows up here.',
  },
  {
    id: 'connectors',
    target: 'tab-connectors',
    tab: 'connectors',
    title: 'Connectors',
    say: "Connectors link Korvi to your apps and services. Each one says Connect, Connected, or Coming soon, and when it's coming soon, it tells you why.",
  },
  {
    id: 'apple',
    target: 'tab-apple',
    tab: 'apple',
    macOnly: true,
    title: 'Apple apps',
    say: 'Apple apps lets you switch on Calendar, Reminders, Notes, Contacts, Mail, Messages and Photos on this computer, one at a time. The system asks you first.',
  },
  {
    id: 'home',
    target: 'settings-menu',
    needs: 'home_connected',
    title: 'Your home',
    say: "Because you've connected a home platform, the Home panel is in the settings menu. It shows your lights, thermostats and locks.",
  },
  {
    id: 'privacy',
    target: 'tab-privacy',
    tab: 'privacy',
    title: 'Privacy',
    say: 'Privacy is where you choose whether to share usage statistics, decide about your location, and download or delete all of your data whenever you like.',
  },
  {
    id: 'memory',
    target: 'tab-memory',
    tab: 'memory',
    title: 'Memory',
    say: 'Memory shows what Korvi remembers about you and your work. You can read every item, edit it, or delete it, and a private chat never adds to it.',
  },
  {
    id: 'account',
    target: 'tab-account',
    tab: 'account',
    title: 'Account, email and feedback',
    say: 'Account is where you choose which optional emails you get, and send feedback or a feature request. You press Send yourself. Korvi never sends it for you.',
  },
  {
    id: 'help',
    target: 'settings-menu',
    title: 'Getting help',
    say: 'For help, just ask me. I know this app, and I can tell you where things are. You can also send feedback from the settings menu at any time.',
  },
];

export interface TourSetting {
  homeConnected: boolean;
  platform: string;
  /** The settings tabs this desktop has; a step about any other tab is left out. All tabs when missing. */
  tabs?: readonly string[];
}

/** The steps this computer shows: Mac-only ones only on the Mac, the home step only with a home platform. */
export function tourSteps({ homeConnected, platform, tabs }: TourSetting, all: readonly TourStep[] = TOUR_STEPS): TourStep[] {
  return all.filter(
    (s) =>
      !(s.macOnly && platform !== 'mac') &&
      !(s.needs === 'home_connected' && !homeConnected) &&
      !(s.tab !== undefined && tabs !== undefined && !tabs.includes(s.tab)),
  );
}
