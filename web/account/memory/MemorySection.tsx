// The Memory tab of Settings: memory on or off, what it may do, importing memories and the way
// into the memory manager. The settings host hands in its values and save.

import { Switch } from '../../core/ui';
import { MemoryImport } from './MemoryImport';
import { MEMORY_TEXT as T } from './texts';

export interface MemoryHost {
  values: object;
  save: (field: string, value: unknown) => void;
  memoryOn: unknown;
  setMemoryOn: (on: boolean) => void;
  onManageMemories?: () => void;
  note?: string | null;
}

export function MemorySection({ host }: { host: MemoryHost }) {
  const on = host.memoryOn === true;
  return (
    <section data-testid="section-memory" className="settings-section">
      <h3>Memory</h3>
      <div className="settings-row">
        <div>
          <strong>Memory</strong>
          <p className="settings-detail">{T.memoryDetail}</p>
        </div>
        <Switch checked={on} onChange={host.setMemoryOn} label="Memory" />
      </div>
      {T.options.map(({ field, title, detail }) => (
        <div className="settings-row" key={field}>
          <div>
            <strong>{title}</strong>
            <p className="settings-detail">{detail}</p>
          </div>
          <Switch checked={(host.values as Record<string, unknown>)[field] === true} onChange={(v) => host.save(field, v)} label={title} disabled={!on} />
        </div>
      ))}
      <MemoryImport onManageMemories={host.onManageMemories} />
      <div className="settings-row">
        <div>
          <strong>Manage memories</strong>
          <p className="settings-detail">{T.manageDetail}</p>
        </div>
        <button type="button" className="secondary-button" onClick={host.onManageMemories}>
          Open memories
        </button>
      </div>
      {host.note && <p className="settings-note">{host.note}</p>}
    </section>
  );
}
