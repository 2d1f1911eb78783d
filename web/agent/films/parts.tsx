// Small pieces every tab uses: the field that saves on leaving it, and the stage button.

import { useEffect, useState } from 'react';
import { stageButton, tabOf as tabOfStage } from './rules';
import type { Act, Film } from './types';

export interface TabProps {
  film: Film;
  act: Act;
  busy: boolean;
  media: (path: unknown) => string | null;
}

export function FilmField({
  value,
  onSave,
  label,
  multiline,
  disabled,
  type,
}: {
  value: string;
  onSave: (text: string) => void;
  label: string;
  multiline?: boolean;
  disabled?: boolean;
  type?: string;
}) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  const leave = () => {
    if (text !== value) onSave(text);
  };
  if (multiline)
    return <textarea className="field film-field" rows={2} aria-label={label} value={text} disabled={disabled} onChange={(e) => setText(e.target.value)} onBlur={leave} />;
  return (
    <input
      className="field film-field"
      type={type ?? 'text'}
      aria-label={label}
      value={text}
      disabled={disabled}
      onChange={(e) => setText(e.target.value)}
      onBlur={leave}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
      }}
    />
  );
}

export function StageApproveBar({ film, act, busy, tab, mood }: { film: Film; act: Act; busy: boolean; tab: string; mood?: string }) {
  const button = stageButton(film, mood);
  if (!button || film.working || tab !== tabOfStage(film.stage)) return null;
  return (
    <div className="film-stage-bar">
      <button type="button" className="primary-button" disabled={busy} onClick={() => void act(button.method, button.path, button.body)}>
        {button.label}
      </button>
      {button.note && <span className="film-note">{button.note}</span>}
    </div>
  );
}
