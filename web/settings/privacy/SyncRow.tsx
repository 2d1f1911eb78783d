// The Privacy row about chats that follow the account: what happens to them, and the one action
// the sync's state calls for.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { SettingsRow } from '../personal';

export const syncRowTexts = {
  title: 'Your chats and your account',
  ownKeys: "You're using your own keys, so your chats stay on this computer. Private chats are never saved.",
  signedOut: "You're not signed in, so your chats stay on this computer. Sign in and they can follow your account. Private chats are never saved.",
  stored:
    'Your chats are stored in your Korvi account so they appear on every device; private chats never are. Delete removes a chat everywhere, and what Korvi learned only from it.',
  signedIn: 'Signed in, your chats sync through your Korvi account so they appear on every device. Private chats never do.',
  noSyncTitle: 'Your chats follow your account',
  noSyncDetail:
    "When you're signed in, your chats, their messages, titles, projects and what Korvi remembered are stored in your Korvi account on Korvi's servers, so they appear on every device you sign in on. Private chats are never stored or synced. If you use your own keys, or aren't signed in, chats stay on this device. Archived chats stay saved; Delete removes a chat everywhere, along with what Korvi learned only from it.",
  add: 'Add my chats to my account',
  retry: 'Try again',
  now: 'Sync now',
  failed: "Couldn't reach your account. Try again in a moment.",
};

interface SyncStatus {
  state?: unknown;
  reason?: unknown;
  line?: unknown;
}

export interface SyncHost {
  status: unknown;
  choose: (choice: 'upload' | 'keep') => Promise<unknown>;
  retry: () => Promise<unknown>;
  syncNow: () => Promise<unknown>;
}

const statusOf = (v: unknown): SyncStatus | null => (v && typeof v === 'object' ? (v as SyncStatus) : null);

export function syncPrivacyText(status: unknown): { title: string; detail: string } {
  const s = statusOf(status);
  const title = syncRowTexts.title;
  if (!s) return { title, detail: syncRowTexts.signedIn };
  if (s.state === 'off') return { title, detail: s.reason === 'own_keys' ? syncRowTexts.ownKeys : syncRowTexts.signedOut };
  const line = typeof s.line === 'string' ? s.line : '';
  return { title, detail: `${line} ${syncRowTexts.stored}`.trim() };
}

function isSyncHost(v: unknown): v is SyncHost {
  const h = v as Partial<SyncHost> | null;
  return !!h && typeof h.choose === 'function' && typeof h.retry === 'function' && typeof h.syncNow === 'function';
}

export function SyncRow({ host }: { host: { sync: unknown } }) {
  const sync = isSyncHost(host.sync) ? host.sync : null;
  // What an action answered shows until the main screen's own poll brings a newer status.
  const [answered, setAnswered] = useState<{ from: unknown; status: unknown } | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');
  if (!sync) return <SettingsRow title={syncRowTexts.noSyncTitle} detail={syncRowTexts.noSyncDetail} />;
  const status = answered && answered.from === sync.status ? answered.status : sync.status;
  const { title, detail } = syncPrivacyText(status);
  const state = statusOf(status)?.state;
  const act = async (run: () => Promise<unknown>) => {
    setBusy(true);
    setProblem('');
    try {
      const reply = await run();
      if (reply && typeof reply === 'object') setAnswered({ from: sync.status, status: reply });
    } catch (err) {
      // The shown status stays as it was; the line says the press did nothing.
      setProblem(errorText(err, syncRowTexts.failed));
    } finally {
      setBusy(false);
    }
  };
  const action =
    state === 'needs_choice'
      ? { label: syncRowTexts.add, run: () => sync.choose('upload') }
      : state === 'error' || state === 'paused'
        ? { label: syncRowTexts.retry, run: sync.retry }
        : state === 'on' || state === 'syncing'
          ? { label: syncRowTexts.now, run: sync.syncNow }
          : null;
  return (
    <SettingsRow
      title={title}
      detail={
        <>
          {detail}
          {problem && (
            <span className="settings-hint" role="alert">
              {' '}
              {problem}
            </span>
          )}
        </>
      }
    >
      {action ? (
        <button className="kc-btn kc-dark kc-small" type="button" disabled={busy} onClick={() => void act(action.run)}>
          {action.label}
        </button>
      ) : undefined}
    </SettingsRow>
  );
}
