// The three sections the settings dialog holds itself: Day or Night, keeping Korvi running, and
// the About facts.

import { Moon, Sun } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../core/apiTable';
import { errorText } from '../core/api';
import { EDITION_LABEL, appVersion, isShell, notificationsAllowed, openAtLoginEnabled, setOpenAtLogin } from '../core/bridge';
import { readStorage, useTheme, writeStorage } from '../core/stores';
import { StatusLines, Switch } from '../core/ui';
import { APP_TEXT } from './texts';

declare const __KORVI_BUILT_AT__: string | undefined;
const BUILT_AT = typeof __KORVI_BUILT_AT__ === 'string' ? __KORVI_BUILT_AT__ : '';

export const NOTIFICATIONS_KEY = 'korvi-notifications';

export function AppearanceChoice() {
  const { theme, applyTheme } = useTheme();
  const options = [
    { value: 'dark' as const, name: 'Night', text: 'Dark panels, chrome and an electric-cyan accent (the default).', Icon: Moon },
    { value: 'light' as const, name: 'Day', text: 'White, black and silver.', Icon: Sun },
  ];
  return (
    <fieldset className="radio-group appearance-choice">
      <legend>Look</legend>
      <p className="settings-copy">{APP_TEXT.appearanceNote}</p>
      {options.map(({ value, name, text, Icon }) => (
        <label key={value} className="radio-row">
          <input className="kc-check" type="radio" name="appearance" checked={theme === value} onChange={() => applyTheme(value)} />
          <Icon size={16} aria-hidden="true" />
          <span>
            <strong>{name}</strong> <span className="muted">{text}</span>
          </span>
        </label>
      ))}
    </fieldset>
  );
}

export interface AppSettings {
  keep_in_menu_bar: boolean | null;
  effective_keep_in_menu_bar: boolean;
}

export function readAppSettings(v: unknown): AppSettings | null {
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  return {
    keep_in_menu_bar: typeof r.keep_in_menu_bar === 'boolean' ? r.keep_in_menu_bar : null,
    effective_keep_in_menu_bar: r.effective_keep_in_menu_bar === true,
  };
}

export function AppBehaviour({ appSettings, setAppSettings }: { appSettings: AppSettings | null; setAppSettings: (s: AppSettings) => void }) {
  const [status, setStatus] = useState('');
  const [problem, setProblem] = useState('');
  const shell = isShell();
  const [atLogin, setAtLogin] = useState<boolean | null>(null);
  const [notifications, setNotifications] = useState(() => readStorage(NOTIFICATIONS_KEY) !== 'off');

  useEffect(() => {
    if (shell) void openAtLoginEnabled().then(setAtLogin);
  }, [shell]);

  const say = (ok: string, bad = '') => {
    setStatus(ok);
    setProblem(bad);
  };

  const keep = async (value: boolean | null) => {
    try {
      const saved = readAppSettings(await api.saveAppSettings(value));
      if (saved) setAppSettings(saved);
      say('Saved.');
    } catch (err) {
      say('', `Couldn't save that: ${errorText(err)}`);
    }
  };

  const login = async (on: boolean) => {
    try {
      await setOpenAtLogin(on);
      const now = await openAtLoginEnabled();
      setAtLogin(now);
      if (now === on) say(on ? APP_TEXT.loginOn : 'Saved.');
      else say('', APP_TEXT.loginNotKept);
    } catch (err) {
      say('', APP_TEXT.loginRefused + errorText(err));
    }
  };

  const notify = async (on: boolean) => {
    setNotifications(on);
    writeStorage(NOTIFICATIONS_KEY, on ? 'on' : 'off');
    if (!on) return say('Saved. No more notifications from Korvi.');
    if (!shell || (await notificationsAllowed())) return say(APP_TEXT.notificationsOn);
    say('', APP_TEXT.notificationsOff);
  };

  const current = appSettings?.keep_in_menu_bar ?? null;
  const automatic = `Automatic: on once you have a scheduled task${appSettings ? ` (now ${appSettings.effective_keep_in_menu_bar ? 'on' : 'off'})` : ''}`;
  const choices: [boolean | null, string][] = [
    [null, automatic],
    [true, 'Always on'],
    [false, 'Off: closing the window quits Korvi'],
  ];
  return (
    <div className="app-behaviour">
      <fieldset className="radio-group">
        <legend>{APP_TEXT.keepLegend}</legend>
        <p className="settings-copy">{APP_TEXT.keepNote}</p>
        {choices.map(([value, label]) => (
          <label key={String(value)} className="radio-row">
            <input className="kc-check" type="radio" name="keep-in-menu-bar" checked={appSettings !== null && current === value} onChange={() => void keep(value)} />
            <span>{label}</span>
          </label>
        ))}
      </fieldset>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Open Korvi at login</strong>
          <p className="muted">
            {shell ? APP_TEXT.loginNote : 'Available in the installed app.'}
          </p>
        </div>
        <div className="settings-row-control">
          <Switch label="Open Korvi at login" checked={atLogin === true} disabled={!shell || atLogin === null} onChange={(on) => void login(on)} />
        </div>
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Notifications</strong>
          <p className="muted">{APP_TEXT.notificationsNote}</p>
        </div>
        <div className="settings-row-control">
          <Switch label="Notifications" checked={notifications} onChange={(on) => void notify(on)} />
        </div>
      </div>
      <StatusLines status={status} problem={problem} />
    </div>
  );
}

function builtText(): string {
  const when = BUILT_AT ? new Date(BUILT_AT) : null;
  return when && !Number.isNaN(when.getTime()) ? when.toLocaleString() : 'unknown';
}

export function AboutFacts() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    appVersion().then(
      (v) => setVersion(v || 'unknown'),
      () => setVersion('unknown'),
    );
  }, []);
  return (
    <>
      <dl className="about-facts">
        <dt>Version</dt>
        <dd>
          <strong>{version ?? '…'}</strong>
        </dd>
        <dt>Edition</dt>
        <dd data-testid="about-edition">{EDITION_LABEL}</dd>
        <dt>Built</dt>
        <dd>{builtText()}</dd>
        <dt>Trademarks</dt>
        <dd>Korvi Control isn't affiliated with or endorsed by the companies and products it works with.</dd>
      </dl>
    </>
  );
}
