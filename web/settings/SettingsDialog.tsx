// The settings dialog: a tab strip, one scrolling pane per tab and the footer. Sections owned by
// other features plug into their tab's pane.

import { X } from 'lucide-react';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { dismissProps, useOverlayOpen } from '../core/overlays';
import { BackToTop, useFocusTrap } from '../core/ui';
import { reportSettingsTab } from '../core/usage';
import { AboutFacts, AppBehaviour, type AppSettings, AppearanceChoice } from './AppSections';
import { PANE_TITLES, type SettingsTab, isSettingsTab, settingsTabs, validSettingsTab } from './tabs';
import { TOUR_TAB_EVENT } from './tourTab';
import './settings.css';

export { TOUR_TAB_EVENT };
export const ADD_CUSTOM_CONNECTOR_EVENT = 'korvi:add-custom-connector';

export interface SyncRecord {
  status: unknown;
  syncNow: () => void;
  retry: () => void;
  choose: (choice: unknown) => void;
}

export interface SettingsDialogProps {
  appSettings: AppSettings | null;
  setAppSettings: (s: AppSettings) => void;
  onClose: () => void;
  initialTab?: string;
  packs?: unknown[];
  onPacksChanged?: () => void;
  providers?: unknown[];
  refresh?: () => void;
  onManageMemory?: () => void;
  onPersonalizationSaved?: (record: unknown) => void;
  sync?: SyncRecord | null;
  /** Sections other features provide, by tab; a tab without one shows a short note. */
  sections?: Partial<Record<SettingsTab, ReactNode>>;
}

function Later() {
  return <p className="settings-copy settings-later">This part of Settings isn't in this version of Korvi yet.</p>;
}

export function SettingsDialog(props: SettingsDialogProps) {
  const { onClose, sections = {} } = props;
  const [tab, setTab] = useState(() => validSettingsTab(props.initialTab));
  const current: SettingsTab = isSettingsTab(tab) ? tab : 'account';
  const dialogRef = useRef<HTMLDivElement>(null);
  useFocusTrap(dialogRef, { focusFirst: true });
  useOverlayOpen(true);

  // A bug report names the tab the user is on; once the dialog goes, the user is back in the chat.
  useEffect(() => reportSettingsTab(current), [current]);
  useEffect(() => () => reportSettingsTab(null), []);

  // The guided tour moves between tabs while the dialog is open; unknown ids leave it where it is.
  useEffect(() => {
    const onTour = (e: Event) => {
      const id = (e as CustomEvent).detail;
      if (isSettingsTab(id)) setTab(id);
    };
    window.addEventListener(TOUR_TAB_EVENT, onTour);
    return () => window.removeEventListener(TOUR_TAB_EVENT, onTour);
  }, []);

  const content = (): ReactNode => {
    switch (current) {
      case 'app':
        return <AppBehaviour appSettings={props.appSettings} setAppSettings={props.setAppSettings} />;
      case 'appearance':
        return (
          <>
            <AppearanceChoice />
            {sections.appearance}
          </>
        );
      case 'about':
        return (
          <>
            <AboutFacts />
            {sections.about}
          </>
        );
      default:
        return sections[current] ?? <Later />;
    }
  };

  const { eyebrow, heading } = PANE_TITLES[current];
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={dialogRef} className="modal settings-modal" role="dialog" aria-modal="true" aria-label="Settings">
        <button type="button" className="close icon-btn" data-autofocus aria-label="Close Settings" title="Close Settings" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        <div className="settings-tabs" role="tablist">
          {settingsTabs.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              data-tour={`tab-${id}`}
              aria-selected={id === current}
              className={id === current ? 'kc-plain active' : 'kc-plain'}
              onClick={() => setTab(id)}
            >
              {label}
            </button>
          ))}
        </div>
        <div className="settings-scroll" role="tabpanel" aria-label={heading}>
          <small className="settings-eyebrow">{eyebrow}</small>
          <h2>{heading}</h2>
          {content()}
          <BackToTop key={current} />
        </div>
        <div className="modal-actions settings-footer">
          {current === 'connectors' && (
            <button type="button" className="primary-button" onClick={() => window.dispatchEvent(new Event(ADD_CUSTOM_CONNECTOR_EVENT))}>
              {' Add a custom connector'}
            </button>
          )}
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Done
          </button>
        </div>
      </div>
    </div>
  );
}
