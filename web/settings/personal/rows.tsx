// The row widgets every personal-settings section is built from.

import { type ReactNode, useId } from 'react';
import { Segmented, Switch } from '../../core/ui';
import type { Choice } from './texts';
import { settingTexts } from './texts';
import type { SettingsHost } from './useSettingsHost';

export function SoonPill({ children = 'Soon' }: { children?: ReactNode }) {
  return <span className="soon-pill">{children}</span>;
}

export function SettingsRow({ title, detail, soon, children }: { title: string; detail?: ReactNode; soon?: string; children?: ReactNode }) {
  const id = useId();
  return (
    <div className="settings-row" role="group" aria-labelledby={id}>
      <div className="settings-row-text">
        <strong id={id}>{title}</strong>
        {soon !== undefined && <SoonPill>{soon || undefined}</SoonPill>}
        {detail && <p>{detail}</p>}
      </div>
      {children !== undefined && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

export function SettingSwitchRow({ host, name, soon, disabled }: { host: SettingsHost; name: string; soon?: string; disabled?: boolean }) {
  const text = settingTexts[name] ?? { title: name, detail: '' };
  const checked = Boolean((host.values as unknown as Record<string, unknown>)[name]);
  return (
    <SettingsRow title={text.title} detail={text.detail} soon={soon}>
      <Switch checked={checked} label={text.title} disabled={disabled} onChange={(on) => host.save(name, on)} />
    </SettingsRow>
  );
}

export function ChoiceSegment({ label, value, choices, onChange }: { label: string; value: string; choices: Choice[]; onChange: (key: string) => void }) {
  return (
    <Segmented label={label} value={value} options={choices.map((c) => ({ value: c.key, label: c.label }))} onChange={onChange} className="settings-segment" />
  );
}

export function SaveNote({ note }: { note: string | null }) {
  if (!note) return null;
  return (
    <p className="settings-save-note" role="status">
      {note}
    </p>
  );
}

export const detailOf = (choices: Choice[], key: string) => choices.find((c) => c.key === key)?.detail;
