// The one object every personal-settings section reads and saves through. Saves run one after
// another; each builds its body from the last record the backend accepted when its turn comes, so a
// quick second change carries the first, and a failure puts the shown record back as it was saved.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { webPage } from '../../core/webHost';
import { type PersonalSettings, type SettingsRecord, normalizePersonalSettings } from './record';
import { HOST_TEXT } from './texts';

export const NOTE_CLEAR_MS = 1500;

export interface SettingsHost {
  platform: 'mac';
  values: PersonalSettings;
  note: string | null;
  save: (field: string, value: unknown) => void;
  memoryOn: unknown;
  setMemoryOn: (on: boolean) => void;
  onManageMemories?: () => void;
  codeState: { label: string; detail: string };
  exportData: () => Promise<string>;
  onOpenSharedLinks: () => void;
  onOpenFiles: () => void;
  onOpenMemoryPreferences: () => void;
  openLink: (url: string) => void;
  deleteAccount: () => void;
  sync: unknown;
}

export interface SettingsHostInputs {
  onSaved?: (record: SettingsRecord) => void;
  onManageMemory?: () => void;
  go?: (tab: string) => void;
  sync?: unknown;
}

export interface SettingsHostState {
  host: SettingsHost | null;
  /** The load failure's text, shown where the sections would say they are loading. */
  loadError: string | null;
}

const asRecord = (v: unknown): SettingsRecord => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as SettingsRecord) : {});

export function useSettingsHost({ onSaved, onManageMemory, go, sync }: SettingsHostInputs = {}): SettingsHostState {
  const [shown, setShown] = useState<SettingsRecord | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const saved = useRef<SettingsRecord | null>(null);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const noteTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);
  const onSavedRef = useRef(onSaved);
  onSavedRef.current = onSaved;

  useEffect(() => {
    alive.current = true;
    api.personalization().then(
      (r: unknown) => {
        if (!alive.current) return;
        saved.current = asRecord(r);
        setShown(saved.current);
      },
      (err: unknown) => {
        if (!alive.current) return;
        const text = errorText(err, HOST_TEXT.loadFailed);
        setLoadError(text);
        setNote(text);
      },
    );
    return () => {
      alive.current = false;
      clearTimeout(noteTimer.current);
    };
  }, []);

  const save = useCallback((field: string, value: unknown) => {
    if (!saved.current) return;
    clearTimeout(noteTimer.current);
    setShown((cur) => ({ ...(cur ?? {}), [field]: value }));
    chain.current = chain.current.then(async () => {
      const body = { ...(saved.current ?? {}), [field]: value };
      try {
        const reply = asRecord(await api.savePersonalization(body));
        saved.current = reply;
        if (!alive.current) return;
        setShown(reply);
        onSavedRef.current?.(reply);
        setNote(HOST_TEXT.saved);
        clearTimeout(noteTimer.current);
        noteTimer.current = setTimeout(() => alive.current && setNote(null), NOTE_CLEAR_MS);
      } catch (err) {
        if (!alive.current) return;
        setNote(errorText(err, HOST_TEXT.saveFailed));
        setShown(saved.current);
      }
    });
  }, []);

  const host = useMemo<SettingsHost | null>(() => {
    if (!shown) return null;
    return {
      platform: 'mac',
      values: normalizePersonalSettings(shown),
      note,
      save,
      memoryOn: shown.memory_enabled,
      setMemoryOn: (on: boolean) => save('memory_enabled', on),
      onManageMemories: onManageMemory,
      codeState: { label: HOST_TEXT.codeLabel, detail: HOST_TEXT.codeDetail },
      exportData: async () => {
        const r = asRecord(await api.exportData());
        return HOST_TEXT.exported(String(r.name ?? ''), String(r.folder ?? ''));
      },
      onOpenSharedLinks: () => go?.('shared'),
      onOpenFiles: () => window.dispatchEvent(new Event('korvi-open-files')),
      onOpenMemoryPreferences: () => go?.('memory'),
      openLink: (url: string) => void openLink(url),
      deleteAccount: () => void openLink(webPage('/account#delete')),
      sync,
    };
  }, [shown, note, save, onManageMemory, go, sync]);

  return { host, loadError };
}
