// The three sections the settings dialog holds itself: Day or Night, keeping Korvi running, and
// the About facts.

import { Moon, Sun } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../core/apiTable';
import { errorText } from '../core/api';
import { EDITION_LABEL, appVersion, isShell, notificationsAllowed, openAtLoginEnabled, setOpenAtLogin } from '../core/bridge';
import { readStorage, useTheme, writeStorage } from '../core/stores';
import { Switch } from '../core/ui';
import { LazyUpdateAbout } from '../update/lazy';

declare const __KORVI_BUILT_AT__: string | undefined;
const BUILT_AT = typeof __KORVI_BUILT_AT__ === 'string' ? __KORVI_BUILT_AT__ : '';

export const NOTIFICATIONS_KEY = 'korvi-notifications';

/** The status line and the problem line under a settings section; each only when set. */
export function StatusLines({ status, problem }: { status: string; problem: string }) {
  return (
    <>
      {status && (
        <p className="personal-status ok" role="status">
          {status}
        </p>
      )}
      {problem && (
        <p className="memory-error" role="alert">
          {problem}
        </p>
      )}
    </>
  );
}

export function AppearanceChoice() {
  const { theme, applyTheme } = useTheme();
  const options = [
    { value: 'dark' as const, name: 'Night', text: 'Dark panels, chrome and an electric-cyan accent (the default).', Icon: Moon },
    { value: 'light' as const, name: 'Day', text: 'White, black and silver.', Icon: Sun },
  ];
  return (
    <fieldset className="radio-group appearance-choice">
      <legend>Look</legend>
      <p className="settings-copy">Switches the whole app at once, including the window's title bar. Korvi remembers it on this Mac.</p>
      {options.map(({ value, name, text, Icon }) => (
        <label key={value} className="radio-row">
          <input type="radio" name="appearance" checked={theme === value} onChange={() => applyTheme(value)} />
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

const LOGIN_ON = 'Saved. macOS shows a “Background Items Added” notice -- that\'s Korvi.';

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
      if (now === on) say(on ? LOGIN_ON : 'Saved.');
      else say('', "macOS didn't keep that change. Check System Settings → General → Login Items.");
    } catch (err) {
      say('', `macOS didn't allow that: ${errorText(err)}`);
    }
  };

  const notify = async (on: boolean) => {
    setNotifications(on);
    writeStorage(NOTIFICATIONS_KEY, on ? 'on' : 'off');
    if (!on) return say('Saved. No more notifications from Korvi.');
    if (!shell || (await notificationsAllowed())) return say("Saved. macOS will show Korvi's notifications.");
    say('', 'macOS has notifications for Korvi turned off. Turn them on in System Settings → Notifications → Korvi Control.');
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
        <legend>Keep Korvi running in the menu bar</legend>
        <p className="settings-copy">
          When on, closing the window hides Korvi to a menu-bar icon instead of quitting, so scheduled tasks keep running. Quit from the menu-bar icon.
        </p>
        {choices.map(([value, label]) => (
          <label key={String(value)} className="radio-row">
            <input type="radio" name="keep-in-menu-bar" checked={appSettings !== null && current === value} onChange={() => void keep(value)} />
            <span>{label}</span>
          </label>
        ))}
      </fieldset>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Open Korvi at login</strong>
          <p className="muted">
            {shell
              ? 'Starts Korvi (hidden in the menu bar if that\'s on) when you log in to your Mac. It appears in System Settings → General → Login Items.'
              : 'Available in the installed app.'}
          </p>
        </div>
        <div className="settings-row-control">
          <Switch label="Open Korvi at login" checked={atLogin === true} disabled={!shell || atLogin === null} onChange={(on) => void login(on)} />
        </div>
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Notifications</strong>
          <p className="muted">
            A macOS notification when something Korvi made is ready, didn't finish, or needs your OK -- not for the chat you're already looking at. Clicking one and
            coming back to Korvi opens that chat.
          </p>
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
      <LazyUpdateAbout />
    </>
  );
}
