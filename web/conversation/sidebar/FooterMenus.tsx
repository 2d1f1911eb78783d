// The sidebar foot's menus: the account menu behind the avatar and the settings menu, which shows
// a badge while an update is ready.

import { Settings } from 'lucide-react';
import { PopoverMenu } from '../../core/ui';
import { MenuEntries } from '../chrome/MenuEntries';
import { type MenuAction, accountMenu, accountMenuLabels, settingsMenu, settingsTrigger } from '../chrome/menus';

export interface AccountUser {
  display_name?: string | null;
  email?: string | null;
}

function initials(name: string): string {
  const letters = name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w[0]?.toUpperCase() ?? '');
  return letters.join('') || '?';
}

export function AccountMenu({ user, compact, run }: { user: AccountUser | null; compact: boolean; run: (a: MenuAction) => void }) {
  const email = user?.email || null;
  const labels = accountMenuLabels({ name: user?.display_name ?? null, email });
  const size = compact ? 30 : 32;
  return (
    <PopoverMenu
      label={labels.popover}
      placement="above"
      align="left"
      trigger={({ open, toggle }) => (
        <button
          type="button"
          className={`kc-plain account-trigger${compact ? ' compact' : ''}`}
          aria-label={labels.trigger}
          aria-haspopup="menu"
          aria-expanded={open}
          title={compact ? labels.shown : undefined}
          data-testid="account-menu"
          onClick={toggle}
        >
          <span className="avatar" style={{ width: size, height: size }} aria-hidden="true">
            {initials(labels.shown)}
          </span>
          {!compact && <span className="account-name">{labels.shown}</span>}
        </button>
      )}
    >
      {(close) => <MenuEntries entries={accountMenu({ email })} run={run} close={close} />}
    </PopoverMenu>
  );
}

export function SettingsMenu({ updateReady, run }: { updateReady: boolean; run: (a: MenuAction) => void }) {
  const trigger = settingsTrigger({ updateReady });
  return (
    <PopoverMenu
      label="Settings"
      placement="above"
      align="right"
      trigger={({ open, toggle }) => (
        <button
          type="button"
          className="icon-btn settings-trigger"
          aria-label={trigger.label}
          title={trigger.label}
          aria-haspopup="menu"
          aria-expanded={open}
          data-tour="settings-menu"
          data-testid="settings-menu"
          onClick={toggle}
        >
          <Settings size={15} aria-hidden="true" />
          {trigger.badge && (
            <span className="badge update-badge" aria-hidden="true">
              {trigger.badge}
            </span>
          )}
        </button>
      )}
    >
      {(close) => <MenuEntries entries={settingsMenu()} run={run} close={close} />}
    </PopoverMenu>
  );
}
