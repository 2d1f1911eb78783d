import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { popoverPosition } from '../../core/ui/popoverPlacement';
import { contextMenuPlace } from '../sidebar/ChatContextMenu';
import { AccountMenu, SettingsMenu } from '../sidebar/FooterMenus';
import { type MenuEntry, accountMenu, chatActionsMenu, settingsMenu, settingsTrigger } from './menus';
import { signOutConfirm } from './signOut';

afterEach(cleanup);

// Each entry as one short line: "label -> action", a plain line in quotes, or "---".
const lines = (entries: MenuEntry[]) =>
  entries.map((e) =>
    e.kind === 'separator' ? '---' : e.kind === 'line' ? `"${e.text}"` : `${e.label} -> ${e.action.do}${'tab' in e.action ? `:${e.action.tab}` : ''}${'form' in e.action ? `:${e.action.form}` : ''}`,
  );

describe('menu items and what each does', () => {
  it.each<[string, MenuEntry[], string[]]>([
    ['account, signed in', accountMenu({ email: 'sam@example.com' }), ['"sam@example.com"', 'Settings -> settings:account', 'Help -> help', '---', 'Sign out -> signOut']],
    ['account, e-mail not known yet', accountMenu({ email: null }), ['Settings -> settings:account', 'Help -> help', '---', 'Sign out -> signOut']],
    [
      'settings',
      settingsMenu(),
      [
        'Account -> settings:account',
        'Take a tour -> tour',
        'Personalization -> settings:personalization',
        'Connectors -> settings:connectors',
        'Memory -> memory',
        'Skills library -> skills',
        'Activity -> settings:activity',
        '---',
        'Sign out -> signOut',
      ],
    ],
    ['chat actions', chatActionsMenu({ privateChat: false, privateReason: 'why' }), ['Copy chat -> copy:text', 'Copy chat as Markdown -> copy:markdown', 'Share chat… -> share']],
    [
      'chat actions, private chat',
      chatActionsMenu({ privateChat: true, privateReason: 'Private chats stay here.' }),
      ['Copy chat -> copy:text', 'Copy chat as Markdown -> copy:markdown', 'Share chat… -> share', '"Private chats stay here."'],
    ],
  ])('%s', (_name, entries, expected) => {
    expect(lines(entries)).toEqual(expected);
  });

  it.each([
    [false, { label: 'Settings', badge: null }],
    [true, { label: 'Settings, 1 update ready', badge: '1' }],
  ])('the settings button with an update ready: %s', (ready, trigger) => {
    expect(settingsTrigger({ updateReady: ready })).toEqual(trigger);
  });

  it('runs the item picked in the drawn menus, and shows the update badge on the settings button', () => {
    const run = vi.fn();
    render(
      <>
        <AccountMenu user={{ display_name: 'Sam Lee', email: 'sam@example.com' }} compact={false} run={run} />
        <SettingsMenu updateReady run={run} />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Account menu for Sam Lee' }));
    const account = screen.getByRole('menu', { name: 'Account menu, sam@example.com' });
    expect(account.textContent).toContain('sam@example.com');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    const settings = screen.getByRole('button', { name: 'Settings, 1 update ready' });
    expect(settings.textContent).toBe('1');
    fireEvent.click(settings);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Take a tour' }));
    expect(run.mock.calls).toEqual([[{ do: 'settings', tab: 'account' }], [{ do: 'tour' }]]);
  });

  it('ArrowUp on the closed account menu focuses Sign out', () => {
    render(<AccountMenu user={null} compact run={vi.fn()} />);
    const trigger = screen.getByRole('button', { name: 'Account menu for You' });
    act(() => trigger.focus());
    fireEvent.keyDown(trigger, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Sign out');
  });
});

describe('menus stay inside the window', () => {
  const view = { width: 1000, height: 700 };
  it.each([
    ['at the pointer', 300, 200, { left: 300, top: 200 }],
    ['near the right edge', 990, 200, { left: 800, top: 200 }],
    ['near the bottom edge', 300, 690, { left: 300, top: 560 }],
    ['in the lower right corner', 999, 699, { left: 800, top: 560 }],
    ['past the top left corner', -4, -9, { left: 0, top: 0 }],
  ])('a right-click menu %s', (_name, x, y, place) => {
    expect(contextMenuPlace(x, y, view)).toEqual(place);
  });

  it.each([
    ['aligned left at the left edge', { left: 2, right: 34 }, 'left' as const, 8],
    ['aligned left at the right edge', { left: 970, right: 998 }, 'left' as const, 1000 - 220 - 8],
    ['aligned right at the left edge', { left: 4, right: 30 }, 'right' as const, 8],
  ])('a footer menu opened above, %s', (_name, x, align, left) => {
    const pos = popoverPosition({ top: 650, bottom: 680, ...x }, 220, view, align, 'above');
    expect(pos.left).toBe(left);
    expect(pos.bottom).toBe(700 - 650 + 8);
  });
});

describe('signing out', () => {
  it.each([
    ['nothing running', { replying: false, runningTask: null }, null],
    ['a reply streaming', { replying: true, runningTask: 'Draft the report' }, 'Korvi is answering. Sign out anyway?'],
    ['a task running', { replying: false, runningTask: 'Draft the report' }, 'Korvi is working on “Draft the report”. Sign out anyway?'],
  ])('with %s', (_name, state, body) => {
    expect(signOutConfirm(state)?.body ?? null).toBe(body);
  });
});
