// The settings dialog as the main screen holds it: which tab is open, the app settings it edits,
// and its sections: the app's own, then those the features' contributions lend.

import { type ReactNode, useCallback, useEffect, useState } from 'react';
import { api } from '../core/apiTable';
import { setKeepInMenuBar } from '../core/bridge';
import { ConnectorHints } from '../conversation/chrome/ConnectorHints';
import { type AppSettings, readAppSettings } from '../settings/AppSections';
import type { SettingsDialogProps } from '../settings/SettingsDialog';
import { TOUR_TAB_EVENT } from '../settings/tourTab';
import { SettingsSection, useSettingsHost } from '../settings/personal';
import { applyPersonalization } from '../conversation/screen/usePolls';
import { validSettingsTab } from '../settings/tabs';
import { settingsSections } from './contributions';
import { lazyPart } from '../core/ui';

// The dialog and its tabs load when Settings is first opened.
const SettingsDialog = lazyPart(() => import('../settings/SettingsDialog').then((m) => m.SettingsDialog));
const AccountSection = lazyPart(() => import('./AccountSection').then((m) => m.AccountSection));
const PersonalizationPage = lazyPart(() => import('../account/personalization/PersonalizationPage').then((m) => m.PersonalizationPage));
const VoicePanel = lazyPart(() => import('../talk/panel').then((m) => m.VoicePanel));
const SharedChatLinks = lazyPart(() => import('../conversation/sharing/SharedLinks').then((m) => m.SharedChatLinks));
const ConnectorsPage = lazyPart(() => import('../connectors/catalog/ConnectorsPage').then((m) => m.ConnectorsPage));
const ApplePanel = lazyPart(() => import('../agent/apple/ApplePanel').then((m) => m.ApplePanel));
const MemorySection = lazyPart(() => import('../account/memory/MemorySection').then((m) => m.MemorySection));
const NotificationsSection = lazyPart(() => import('../settings/privacy').then((m) => m.NotificationsSection));
const PrivacySection = lazyPart(() => import('../settings/privacy').then((m) => m.PrivacySection));
const UsageStatsPanel = lazyPart(() => import('../settings/privacy').then((m) => m.UsageStatsPanel));

export const OPEN_SETTINGS_EVENT = 'korvi-open-settings';

export interface SettingsDialogInputs {
  providers: unknown[];
  refresh: () => void;
  packsChanged?: () => void;
  /** Opens the memory manager over the dialog. */
  onManageMemory?: () => void;
  /** Every personal record the backend accepted, for the main screen to follow. */
  onPersonalSaved?: (record: Record<string, unknown>) => void;
  /** The chat sync the Privacy tab shows and acts on. */
  chatSync?: unknown;
}

export function useSettingsDialog({ providers, refresh, packsChanged, onManageMemory, onPersonalSaved, chatSync }: SettingsDialogInputs) {
  const [settingsTab, setSettingsTab] = useState<string | null>(null);
  const [appSettings, setAppSettingsState] = useState<AppSettings | null>(null);
  const openSettings = useCallback((tab?: unknown) => setSettingsTab(validSettingsTab(tab ?? 'account')), []);
  useEffect(() => {
    const onOpen = (e: Event) => openSettings((e as CustomEvent).detail);
    // Sections that show the files browser or the home panel close the dialog to make room.
    const onElsewhere = () => setSettingsTab(null);
    window.addEventListener(OPEN_SETTINGS_EVENT, onOpen);
    window.addEventListener('korvi-open-files', onElsewhere);
    window.addEventListener('korvi-open-home', onElsewhere);
    return () => {
      window.removeEventListener(OPEN_SETTINGS_EVENT, onOpen);
      window.removeEventListener('korvi-open-files', onElsewhere);
      window.removeEventListener('korvi-open-home', onElsewhere);
    };
  }, [openSettings]);
  const settingsOpen = settingsTab !== null;
  useEffect(() => {
    if (settingsOpen) api.appSettings().then((r) => setAppSettingsState(readAppSettings(r)), () => {});
  }, [settingsOpen]);
  const setAppSettings = useCallback((s: AppSettings) => {
    setAppSettingsState(s);
    void setKeepInMenuBar(s.effective_keep_in_menu_bar);
  }, []);

  const dialog: ReactNode = settingsTab !== null && (
    <SettingsWithHost
      packsChanged={packsChanged}
      onManageMemory={onManageMemory}
      onPersonalSaved={onPersonalSaved}
      chatSync={chatSync}
      initialTab={settingsTab}
      appSettings={appSettings}
      setAppSettings={setAppSettings}
      providers={providers}
      refresh={refresh}
      onClose={() => setSettingsTab(null)}
    />
  );

  return { dialog, escape: { open: settingsOpen, close: () => setSettingsTab(null) }, openSettings };
}

// The personal-settings host lives as long as the dialog: one load per opening, shared by every tab.
function SettingsWithHost({
  packsChanged,
  onManageMemory,
  onPersonalSaved,
  chatSync,
  ...props
}: Omit<SettingsDialogProps, 'sections'> & Pick<SettingsDialogInputs, 'packsChanged' | 'onManageMemory' | 'onPersonalSaved' | 'chatSync'>) {
  const onSaved = (record: Record<string, unknown>) => {
    applyPersonalization(record);
    onPersonalSaved?.(record);
  };
  const { host, loadError } = useSettingsHost({
    onSaved,
    onManageMemory,
    sync: chatSync,
    go: (tab) => window.dispatchEvent(new CustomEvent(TOUR_TAB_EVENT, { detail: tab })),
  });
  const section = (which: string) => <SettingsSection which={which} host={host} loadError={loadError} />;
  return (
    <SettingsDialog
      {...props}
      sections={settingsSections(
        {
          // The app's own: the sections that need the personal settings host or two features at once.
          account: <AccountSection api={api} />,
          personalization: <PersonalizationPage onManageMemory={onManageMemory} onSaved={onSaved} voice={<VoicePanel />} />,
          shared: <SharedChatLinks />,
          connectors: (
            <ConnectorsPage
              hints={(onKeyConnect) => <ConnectorHints onConnect={onKeyConnect} />}
              sections={{
                apple: (
                  <section className="connector-family">
                    <ApplePanel />
                  </section>
                ),
              }}
            />
          ),
          capabilities: section('capabilities'),
          appearance: section('appearance'),
          memory: host ? <MemorySection host={host} /> : section('memory'),
          notifications: host ? <NotificationsSection host={host} /> : section('notifications'),
          privacy: host ? (
            <>
              <PrivacySection host={host} />
              <UsageStatsPanel />
            </>
          ) : (
            section('privacy')
          ),
        },
        { onManageMemory, onSaved, packsChanged },
      )}
    />
  );
}
