// The social cards' own sentences and the developer-app guides of the platforms that need one.

import type { DeveloperAppGuide } from '../kit/DeveloperAppPanel';

export const SOCIAL_TEXT = {
  heading: 'Social accounts',
  asksBefore: 'Asks before:',
  privacy: {
    private: 'Private: only you',
    unlisted: 'Unlisted: anyone with the link',
    public: 'Public: everyone on YouTube',
  },
  descriptions: {
    x: "Post, reply and make threads from chat; see your posts, mentions and how they're doing.",
    instagram: 'Business or Creator accounts: photos, carousels, Reels and Stories, comments, DMs and insights.',
    facebook:
      'Choose your Pages: posts (text, photo, video, link), scheduling, comments and Page insights. One sign-in also brings Instagram accounts linked to those Pages.',
    tiktok: "Send videos to your TikTok drafts — you finish and publish them in the TikTok app — and see your videos' stats.",
    linkedin:
      "Post text and a link to your own LinkedIn profile from chat. Every post asks first, right when you approve it: LinkedIn doesn't allow scheduled or automated posting, and doesn't let apps read your feed.",
    youtube:
      "Ask about your channel: views, watch time, subscribers, top videos, comments and captions of your own videos. Upload, edit and reply from chat. Uploads, edits and replies ask first; deleting anything always asks, every time. Korvi can also search public YouTube (titles, channels and numbers only). It can't touch ads, memberships or Super Chat, or change who owns a channel.",
  } as Record<string, string>,
  instagramNote:
    "Personal accounts can't post through Instagram's API. Switching is free: in the Instagram app, profile → menu → Account type and tools → Switch to professional account.",
  tiktokDirect: 'Posting straight to TikTok is on: you choose who sees each video on the card.',
  tiktokDrafts: "Posting straight to TikTok comes after TikTok's review of Korvi Control; until then videos go to your drafts.",
  youtubeApprovals: 'Every upload, edit and reply asks first with the exact change and the channel it will go to; deleting anything always asks, every time.',
  postApprovals: 'Every post asks first with the exact words and the account it will go to.',
  youtubeNeedsGoogle: 'YouTube signs in through your Google client. Set up the Google card first (its client ID and secret), then come back here.',
  needsApp: (idLabel: string) => `Needs a developer app first: the steps and the ${idLabel} box are right here.`,
  noFeatures: 'Tick at least one thing Korvi may do on YouTube first: with nothing ticked there is nothing to sign in for.',
  disconnectBody: 'Korvi removes its sign-in from this computer. Projects using it stop posting there.',
  expired: 'Access expired or was revoked',
  youtubeWhat: 'What to allow',
  youtubeWhatTail: ' (Korvi asks Google only for what you leave ticked):',
  youtubeChannels:
    'Several channels work: sign in again to add another. For a Brand Account channel, pick it on Google\'s page ("Choose an account", then the channel).',
  youtubeAudit: "Uploads: until Korvi Control's YouTube project passes YouTube's audit, YouTube keeps every uploaded video ",
  youtubeAuditTail: ', whatever you choose.',
  yourDayTail: ' (both off until you turn them on):',
  dayComments: ' New comments on my videos',
  dayFirst: " My latest video's first day",
  xLimitLabel: 'Monthly X limit in dollars',
  postLead: 'Korvi needs your OK · Post to ',
  scheduled: ' Scheduled for ',
  notConnected: 'not connected',
  toDrafts: ' · to your drafts',
  visibleTo: 'Visible to: ',
  goesPublic: ' · goes public ',
  makePublic: ' Yes, make it ',
  makePublicTail: ': everyone on YouTube can watch it. (Unticked, it goes up as Private.)',
  total: 'Check each platform above: nothing is posted until you approve.',
  couldNotPost: "Couldn't post.",
  dontPost: "Don't post",
  xLoadFailed: "Couldn't load the X setting.",
  xSaveFailed: "Couldn't save the X setting.",
  xOff: "Off: Korvi doesn't post to X or read from it.",
  xNoUse: 'No X use yet this month.',
};

const steps = {
  x: [
    "In X's Developer Console, create a Project and an App.",
    'On the app: User authentication settings → turn on OAuth 2.0, Type of App: Native App, Permissions: Read and write.',
    'Add the callback address shown below.',
    'Copy the Client ID into the box and press Save and sign in.',
  ],
  instagram: [
    'In Meta for Developers: My Apps → Create app → use case “Manage messaging & content on Instagram”.',
    'Instagram → API setup with Instagram login → Business login settings: add the redirect address shown below.',
    'Add your own Instagram account as an Instagram Tester (App roles) and accept the invite in Instagram → Apps and websites.',
    'Your account must be a free Business or Creator account.',
    'Copy the Instagram app ID and app secret into the boxes and press Save and sign in.',
  ],
  facebook: [
    'In Meta for Developers, use the same app or create a Business-type app, and add the Facebook Login product.',
    'Facebook Login → Settings: add the redirect address shown below as a Valid OAuth Redirect URI.',
    'Keep the app in development mode and make sure you are an admin or tester of it.',
    'Copy the Meta app ID and app secret into the boxes and press Save and sign in.',
  ],
  tiktok: [
    'In TikTok for Developers, create an app and add Login Kit and Content Posting.',
    'Add the redirect address shown below.',
    'Posting needs TikTok\'s own review of the app first; until then videos only go to drafts.',
    'Copy the client key and secret into the boxes and press Save and sign in.',
  ],
  linkedin: [
    "In LinkedIn's developer site, create an app (it needs a LinkedIn Page).",
    'Products: add “Share on LinkedIn” and “Sign In with LinkedIn using OpenID Connect” (both self-serve).',
    'Auth: add the redirect address shown below.',
    'Copy the Client ID and Primary Client Secret into the boxes and press Save and sign in.',
  ],
};

type Guide = Omit<DeveloperAppGuide, 'redirect'>;

export const socialAppGuides: Record<string, Guide> = {
  x: { key: 'x', name: 'X', idLabel: 'Client ID', secretLabel: null, steps: steps.x, link: 'https://developer.x.com/en/portal/dashboard' },
  instagram: {
    key: 'instagram',
    name: 'Instagram',
    idLabel: 'Instagram app ID',
    secretLabel: 'Instagram app secret',
    steps: steps.instagram,
    link: 'https://developers.facebook.com/apps',
  },
  facebook: { key: 'facebook', name: 'Facebook', idLabel: 'Meta app ID', secretLabel: 'Meta app secret', steps: steps.facebook, link: 'https://developers.facebook.com/apps' },
  tiktok: { key: 'tiktok', name: 'TikTok', idLabel: 'Client key', secretLabel: 'Client secret', steps: steps.tiktok, link: 'https://developers.tiktok.com/apps' },
  linkedin: { key: 'linkedin', name: 'LinkedIn', idLabel: 'Client ID', secretLabel: 'Client secret', steps: steps.linkedin, link: 'https://www.linkedin.com/developers/apps' },
};
