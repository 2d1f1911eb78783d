// A password box with an eye button. What is typed lives only in the caller's state: it is never
// logged, stored or sent anywhere but the one call the form makes.

import { Eye, EyeOff } from 'lucide-react';
import { useId, useState } from 'react';

export function PasswordField(props: { label: string; value: string; onChange: (v: string) => void; autoComplete: string; disabled?: boolean }) {
  const { label, value, onChange, autoComplete, disabled } = props;
  const [shown, setShown] = useState(false);
  const id = useId();
  const name = `${shown ? 'Hide' : 'Show'} ${label.toLowerCase()}`;
  return (
    <div className="password-field">
      <label htmlFor={id}>{label}</label>
      <span className="password-field-box">
        <input
          id={id}
          className="field"
          type={shown ? 'text' : 'password'}
          value={value}
          autoComplete={autoComplete}
          spellCheck={false}
          disabled={disabled}
          onChange={(e) => onChange(e.target.value)}
        />
        <button type="button" className="icon-btn" aria-label={name} title={name} aria-pressed={shown} onClick={() => setShown((s) => !s)}>
          {shown ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
        </button>
      </span>
    </div>
  );
}
