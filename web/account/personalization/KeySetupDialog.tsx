// The own-keys prompt of the first launch: one field per needed key. A key goes from the input
// straight to the backend's secret store; the page keeps no copy, logs nothing and never shows a
// saved key again.

import { KeyRound } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { KEY_TEXT as K } from './texts';
import './personalization.css';

export interface KeyFieldProps {
  /** The secret slot the key is saved under. */
  name: string;
  label: string;
  hint: string;
  placeholder: string;
  done: boolean;
  onSaved?: () => void;
}

export function KeyField({ name, label, hint, placeholder, done, onSaved }: KeyFieldProps) {
  const [value, setValue] = useState('');
  const [checking, setChecking] = useState(false);
  const [line, setLine] = useState<{ text: string; bad: boolean } | null>(done ? { text: K.savedHere, bad: false } : null);
  const inputId = useId();
  const trimmed = value.trim();
  const save = async () => {
    if (!trimmed || checking) return;
    setChecking(true);
    try {
      await api.setSecret(name, trimmed);
      setValue('');
      setLine({ text: K.savedHere, bad: false });
      onSaved?.();
    } catch (err) {
      setLine({ text: errorText(err, K.refused), bad: true });
    }
    setChecking(false);
  };
  return (
    <div className="setup-key">
      <label htmlFor={inputId}>
        <strong>{label}</strong>
      </label>
      <small>{hint}</small>
      <div className="setup-key-row">
        <input
          className="field"
          id={inputId}
          type="password"
          autoComplete="off"
          spellCheck={false}
          placeholder={done ? K.replacePlaceholder : placeholder}
          value={value}
          onChange={(e) => setValue(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void save();
            }
          }}
        />
        <button className="kc-btn kc-dark kc-small" type="button" disabled={checking || !trimmed} onClick={() => void save()}>
          {checking ? K.checking : K.save}
        </button>
      </div>
      {line && (
        <p className={line.bad ? 'web-error' : 'setup-key-saved'} role={line.bad ? 'alert' : 'status'}>
          {line.text}
        </p>
      )}
    </div>
  );
}

export interface KeySetupDialogProps {
  providers: readonly { provider?: unknown; configured?: unknown }[];
  onSaved: () => void;
  onLater: () => void;
  onDone: () => void;
}

export function KeySetupDialog({ providers, onSaved, onLater, onDone }: KeySetupDialogProps) {
  const ref = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const anthropic = providers.some((p) => p.provider === 'anthropic' && p.configured === true);
  // Not dismissed by a click outside: the user chooses Later or adds the key.
  return (
    <div className="modal-backdrop setup-backdrop">
      <div ref={ref} className="modal setup-keys" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <small className="settings-eyebrow">{K.eyebrow}</small>
        <h2 id={titleId}>
          <KeyRound size={20} aria-hidden="true" /> {K.title}
        </h2>
        <p>{K.intro}</p>
        <KeyField name="anthropic" label={K.anthropicLabel} hint={K.anthropicHint} placeholder={K.anthropicPlaceholder} done={anthropic} onSaved={onSaved} />
        <p className="muted">{K.note}</p>
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onLater}>
            {K.later}
          </button>
          <button type="button" className="primary-button" disabled={!anthropic} onClick={onDone}>
            {K.start}
          </button>
        </div>
      </div>
    </div>
  );
}
