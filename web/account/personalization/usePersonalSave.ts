// The Personalization tab's own save queue and status line. A change shows at once; saves run one
// after another, each sending the last record the backend accepted with its own fields; a failure
// puts back only the fields that change touched, so other edits the user sees stay as they are.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { PERSONAL_TEXT as T } from './texts';

export type Fields = Record<string, unknown>;
export type Tone = 'idle' | 'busy' | 'ok' | 'error';

export const SAVED_SHOWN_MS = 1800;

export interface PersonalSaveDeps {
  load: () => Promise<unknown>;
  save: (record: Fields) => Promise<unknown>;
  onSaved?: (record: Fields) => void;
}

const asFields = (v: unknown): Fields => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Fields) : {});

export function usePersonalSave({ load, save, onSaved }: PersonalSaveDeps) {
  const [shown, setShown] = useState<Fields | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [status, setStatus] = useState<{ text: string; tone: Tone }>({ text: '', tone: 'idle' });
  const saved = useRef<Fields | null>(null);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);
  const deps = useRef({ save, onSaved });
  deps.current = { save, onSaved };

  useEffect(() => {
    alive.current = true;
    load().then(
      (r) => {
        if (!alive.current) return;
        saved.current = asFields(r);
        setShown(saved.current);
      },
      (err: unknown) => alive.current && setLoadError(errorText(err, T.loadFailed)),
    );
    return () => {
      alive.current = false;
      clearTimeout(clearTimer.current);
    };
    // One load per opening of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const change = useCallback((patch: Fields) => {
    setShown((cur) => ({ ...(cur ?? {}), ...patch }));
    clearTimeout(clearTimer.current);
    setStatus({ text: T.saving, tone: 'busy' });
    const fields = Object.keys(patch);
    chain.current = chain.current.then(async () => {
      if (!saved.current) return;
      try {
        const reply = asFields(await deps.current.save({ ...saved.current, ...patch }));
        saved.current = reply;
        if (!alive.current) return;
        setShown((cur) => {
          const next = { ...(cur ?? {}) };
          for (const f of fields) {
            if (f in reply) next[f] = reply[f];
            else delete next[f];
          }
          return next;
        });
        deps.current.onSaved?.(reply);
        setStatus({ text: T.saved, tone: 'ok' });
        clearTimeout(clearTimer.current);
        clearTimer.current = setTimeout(() => {
          if (alive.current) setStatus((s) => (s.tone === 'ok' ? { text: '', tone: 'idle' } : s));
        }, SAVED_SHOWN_MS);
      } catch (err) {
        if (!alive.current) return;
        const back = saved.current ?? {};
        setShown((cur) => {
          const next = { ...(cur ?? {}) };
          for (const f of fields) {
            if (f in back) next[f] = back[f];
            else delete next[f];
          }
          return next;
        });
        setStatus({ text: T.notSaved(errorText(err, T.saveFallback)), tone: 'error' });
      }
    });
  }, []);

  return { record: shown, loadError, status, change };
}
