// The packs this account can use, each with its on/off switch: the place Settings leads to when a
// pack is off or needs setting up.

import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { Switch } from '../../core/ui';
import { packsClient } from '../client';
import { packRegistry } from '../registry';
import { packNotice } from '../notice';
import type { Pack } from '../types';
import { PACK_TEXTS } from '../texts';

export function PackSwitches({ onChanged }: { onChanged?: () => void }) {
  const [packs, setPacks] = useState<Pack[] | null>(null);
  const [problem, setProblem] = useState('');
  const [busy, setBusy] = useState<string | null>(null);

  const load = useCallback(() => {
    packsClient.list().then(
      (list) => setPacks(Array.isArray(list) ? list.filter((p) => packRegistry[p.id]) : []),
      (err: unknown) => setProblem(errorText(err, PACK_TEXTS.switchesLoadFailed)),
    );
  }, []);
  useEffect(load, [load]);

  const flip = async (pack: Pack, enabled: boolean) => {
    setBusy(pack.id);
    setProblem('');
    try {
      await packsClient.switch(pack.id, enabled);
      load();
      onChanged?.();
    } catch (err) {
      setProblem(errorText(err, PACK_TEXTS.switchFailed));
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="settings-section pack-switches" aria-label={PACK_TEXTS.listLabel}>
      <h3>{PACK_TEXTS.listLabel}</h3>
      {packs === null && !problem && <p className="settings-copy">{PACK_TEXTS.switchesLoading}</p>}
      {packs?.length === 0 && <p className="settings-copy">{PACK_TEXTS.switchesNone}</p>}
      {packs?.map((pack) => {
        const notice = pack.enabled ? packNotice(pack) : null;
        return (
          <div key={pack.id} className="pack-switch-row">
            <div>
              <strong>{pack.name}</strong>
              {pack.description && <p className="settings-copy">{pack.description}</p>}
              {notice && <p className="settings-copy pack-switch-note">{notice.body || notice.title}</p>}
            </div>
            <Switch checked={pack.enabled} label={pack.name} disabled={busy === pack.id} onChange={(on) => void flip(pack, on)} />
          </div>
        );
      })}
      {problem && (
        <p className="settings-copy" role="alert">
          {problem}
        </p>
      )}
    </section>
  );
}
