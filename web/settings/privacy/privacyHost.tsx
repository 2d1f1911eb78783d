// What the main screen lends the first-run queue and the settings dialog from the privacy
// sections: the usage-statistics and location questions, and the chat sync the Privacy row acts on.

import { type ReactNode, useEffect, useMemo, useState } from 'react';
import { api } from '../../core/apiTable';
import { LocationQuestion } from './LocationQuestion';
import type { SyncHost } from './SyncRow';
import { UsageChoiceDialog } from './usage';

export interface PrivacyPromptInputs {
  personalization: Record<string, unknown> | null;
  /** The record the backend accepted, for the screen to keep. */
  onPersonalSaved: (record: Record<string, unknown>) => void;
}

export function usePrivacyPrompts({ personalization, onPersonalSaved }: PrivacyPromptInputs) {
  const [usage, setUsage] = useState<{ choice?: unknown } | null>(null);
  useEffect(() => {
    // Asked once per page; a failed read leaves the question unasked rather than asking blind.
    api.usageSettings<{ choice?: unknown }>().then((r) => setUsage(r && typeof r === 'object' ? r : null), () => {});
  }, []);
  const usageDialog = (done: () => void): ReactNode => (
    <UsageChoiceDialog
      onDone={(on) => {
        setUsage({ choice: on ? 'on' : 'off' });
        done();
      }}
    />
  );
  const locationDialog = (done: () => void): ReactNode => (
    <LocationQuestion
      onAnswer={(patch) => {
        const record = { ...(personalization ?? {}), ...patch };
        // The question is answered even when the save fails: it is asked once.
        onPersonalSaved(record);
        done();
        api.savePersonalization(record).then((r: unknown) => r && typeof r === 'object' && onPersonalSaved(r as Record<string, unknown>), () => {});
      }}
    />
  );
  return { usage, personalization, usageDialog, locationDialog };
}

/** The sync object the Privacy row acts through; every answer becomes the screen's status. */
export function useSyncHost(status: unknown, onStatus: (status: unknown) => void): SyncHost {
  return useMemo(() => {
    const take = async (reply: Promise<unknown>) => {
      const r = await reply;
      onStatus(r);
      return r;
    };
    return {
      status,
      choose: (choice) => take(api.syncChoice(choice)),
      retry: () => take(api.syncRetry()),
      syncNow: () => take(api.syncNow()),
    };
  }, [status, onStatus]);
}
