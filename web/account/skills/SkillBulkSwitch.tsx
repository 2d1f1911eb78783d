// Every skill on or off at once. Skills that may not be switched are left alone, and switching
// everything off asks first.

import { useState } from 'react';
import { useConfirm } from '../../core/confirm';
import { type BulkRow, bulkResult, bulkTargets } from './rules';

export function SkillBulkSwitch({ rows, apply, onDone }: { rows: BulkRow[]; apply: (id: string, on: boolean) => Promise<unknown>; onDone: () => void }) {
  const confirm = useConfirm();
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState('');
  const run = async (on: boolean) => {
    const targets = bulkTargets(rows, on);
    if (!on && targets.length > 0) {
      const sure = await confirm({
        title: 'Switch off every skill?',
        body: 'Every skill is switched off, so no chat can use one until you turn it back on. Nothing is deleted.',
        confirmLabel: 'Uncheck all',
        danger: false,
      });
      if (!sure) return;
    }
    setBusy(true);
    let ok = 0;
    let failed = 0;
    for (const row of targets) {
      try {
        await apply(row.name, on);
        ok += 1;
      } catch {
        failed += 1;
      }
    }
    if (targets.length) onDone();
    setBusy(false);
    setResult(bulkResult(on, targets.length, ok, failed));
  };
  return (
    <div className="skill-bulk-mac" data-testid="skill-bulk">
      <button type="button" className="secondary-button" disabled={busy} onClick={() => void run(true)}>
        Check all
      </button>
      <button type="button" className="secondary-button" disabled={busy} onClick={() => void run(false)}>
        Uncheck all
      </button>
      <span role="status" aria-live="polite">
        {result}
      </span>
    </div>
  );
}
