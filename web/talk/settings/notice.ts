// The BEFORE YOU TALK notice: shown until the user has accepted its current version.

import { readStorage, writeStorage } from '../../core/stores';

export const NOTICE_KEY = 'korvi-talk-notice-version';
export const NOTICE_VERSION = 5;

export const VOICE_SERVICES = [{ name: 'Inworld', description: "turns your voice into text and makes Korvi's spoken replies" }];

export const noticeDue = (storage?: Storage | null): boolean => readStorage(NOTICE_KEY, storage) !== String(NOTICE_VERSION);

export const acceptNotice = (storage?: Storage | null): void => writeStorage(NOTICE_KEY, String(NOTICE_VERSION), storage);

export function noticeText(services = VOICE_SERVICES): string {
  const list = services.map((s) => `${s.name} ${s.description}`).join(', and ');
  return (
    `You're talking to an AI. ${list}. Conversations may be recorded and shared with them and their providers. ` +
    "Don't say card numbers, government ID numbers or health details out loud."
  );
}

export const NOTICE_DIALOG = {
  title: 'Talking to Korvi',
  eyebrow: 'BEFORE YOU TALK',
  learnMore: 'Learn more',
  learnMoreLabel: 'Learn more about voice and privacy (opens the Privacy page)',
  privacyPath: '/privacy',
  accept: 'I understand',
  dismiss: 'Not now',
};
