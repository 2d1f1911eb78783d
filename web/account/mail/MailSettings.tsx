// Which new emails Korvi announces, how much he says, and when he stays quiet.

import { type ReactNode, useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { addressList, listOf, textOf } from './rules';
import { MAIL_SETTINGS_TEXT as T } from './texts';
import './mail.css';

type Record_ = Record<string, unknown>;

interface Loaded {
  settings: Record_;
  accounts: Record_[];
}

function Row({ title, detail, children }: { title: string; detail?: string; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <strong>{title}</strong>
        {detail && <p>{detail}</p>}
      </div>
      {children !== undefined && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

function AddressBox({ label, value, onSave }: { label: string; value: unknown; onSave: (list: string[]) => void }) {
  const [text, setText] = useState(() => listOf<unknown>(value).filter((v) => typeof v === 'string').join('\n'));
  return (
    <label className="mail-addresses">
      {label}
      <textarea className="field" rows={2} value={text} onChange={(e) => setText(e.target.value)} onBlur={() => onSave(addressList(text))} />
    </label>
  );
}

export function MailSettings() {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState('');
  useEffect(() => {
    let live = true;
    api.mailSettings().then(
      (r) => {
        const reply = (r ?? {}) as Record_;
        if (live) setLoaded({ settings: (reply.settings as Record_) ?? {}, accounts: listOf(reply.accounts) });
      },
      (err) => live && setFailure(errorText(err, T.loadFailed)),
    );
    return () => {
      live = false;
    };
  }, []);
  if (failure) return <section className="settings-section mail-settings">{failure}</section>;
  if (!loaded) return <section className="settings-section mail-settings">{T.loading}</section>;

  const s = loaded.settings;
  const save = async (changes: Record_) => {
    setLoaded((l) => l && { ...l, settings: { ...l.settings, ...changes } });
    try {
      const settings = (await api.saveMailSettings(changes)) as { settings?: unknown } | null;
      if (settings?.settings && typeof settings.settings === 'object')
        setLoaded((l) => l && { ...l, settings: settings.settings as Record_ });
    } catch (err) {
      setFailure(errorText(err, T.saveFailed));
    }
  };
  const on = s.enabled === true;
  const accountsOn = (s.accounts && typeof s.accounts === 'object' ? s.accounts : {}) as Record<string, unknown>;
  const toggle = (name: string, title: string, detail: string) => (
    <Row title={title} detail={detail}>
      <Switch label={title} checked={s[name] === true} onChange={(v) => void save({ [name]: v })} />
    </Row>
  );

  return (
    <section className="settings-section mail-settings">
      <h3>{T.heading}</h3>
      <Row title={T.enabled} detail={T.enabledDetail}>
        <Switch label={T.enabled} checked={on} onChange={(v) => void save({ enabled: v })} />
      </Row>
      {loaded.accounts.length === 0 && <p className="muted">{T.noAccounts}</p>}
      {loaded.accounts.map((a) => {
        const key = textOf(a.key);
        const label = textOf(a.label) || key;
        return (
          <Row key={key} title={label} detail={T.kind(a.kind)}>
            <Switch
              label={T.announceAccount(label)}
              checked={accountsOn[key] !== false}
              disabled={!on}
              onChange={(v) => void save({ accounts: { ...accountsOn, [key]: v } })}
            />
          </Row>
        );
      })}
      <h4>{T.whenHeading}</h4>
      <div role="radiogroup" aria-label={T.whenHeading} className="mail-privacy">
        {T.privacy.map(([value, title, detail]) => (
          <label key={value}>
            <input className="kc-check" type="radio" name="mail-privacy" value={value} checked={s.privacy === value} onChange={() => void save({ privacy: value })} />{' '}
            <strong>{title}</strong> <small className="muted">{detail}</small>
          </label>
        ))}
      </div>
      <p className="muted">{T.sayIt}</p>
      <h4>{T.whichHeading}</h4>
      {toggle('primary_only', T.primary, T.primaryDetail)}
      {toggle('important_only', T.important, T.importantDetail)}
      <AddressBox label={T.vips} value={s.vips} onSave={(vips) => void save({ vips })} />
      <AddressBox label={T.muted} value={s.muted} onSave={(muted) => void save({ muted })} />
      <Row title={T.quiet} detail={T.quietDetail}>
        <input className="field" type="time" aria-label={T.quietFrom} value={textOf(s.quiet_start)} onChange={(e) => void save({ quiet_start: e.target.value })} />
        <input className="field" type="time" aria-label={T.quietUntil} value={textOf(s.quiet_end)} onChange={(e) => void save({ quiet_end: e.target.value })} />
      </Row>
      {toggle('macos_notification', T.notification, T.notificationDetail)}
      <h4>{T.repliesHeading}</h4>
      <Row title={T.sendTap} detail={T.sendTapDetail} />
      {toggle('importance_check', T.importance, T.importanceDetail)}
    </section>
  );
}
