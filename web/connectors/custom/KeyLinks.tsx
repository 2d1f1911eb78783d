// "Key saved · Replace · Remove" on a custom card, with the row that takes a new key.

import { useState } from 'react';
import { WhyNote } from '../../core/ui';
import { disabledReason } from '../kit/texts';

export function KeyLinks({
  placeholder,
  busy,
  onReplace,
  onRemove,
}: {
  placeholder: string;
  busy: boolean;
  onReplace: (key: string) => Promise<boolean>;
  onRemove: () => void;
}) {
  const [open, setOpen] = useState(false);
  const [key, setKey] = useState('');
  const save = async () => {
    if (!key.trim()) return;
    if (await onReplace(key.trim())) {
      setKey('');
      setOpen(false);
    }
  };
  return (
    <>
      {' · '}
      <strong>Key saved</strong>
      {' · '}
      <button type="button" className="link-button" onClick={() => setOpen((o) => !o)}>
        Replace
      </button>
      {' · '}
      <button type="button" className="link-button" disabled={busy} onClick={onRemove}>
        Remove
      </button>
      {open && (
        <span className="key-replace">
          <input className="field" type="password" autoComplete="off" placeholder={placeholder} value={key} onChange={(e) => setKey(e.target.value)} />
          <button type="button" className="card-button" disabled={busy || !key.trim()} onClick={() => void save()}>
            Save
          </button>
          <WhyNote when={!key.trim()}>{disabledReason('key', 'the new key')}</WhyNote>
        </span>
      )}
    </>
  );
}
