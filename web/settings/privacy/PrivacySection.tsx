// The Notifications and Privacy sections of Settings.

import { ExternalLink } from 'lucide-react';
import { useState } from 'react';
import { errorText } from '../../core/api';
import { webPage } from '../../core/webHost';
import { type SettingsHost, SaveNote, SettingSwitchRow, SettingsRow } from '../personal';
import { LocationRow } from './LocationQuestion';
import { SyncRow } from './SyncRow';

export const privacyTexts = {
  heading: 'Privacy and your data',
  howTitle: 'How Korvi uses your data',
  points: [
    [
      'Your chats train nothing',
      'Korvi never trains AI models on your chats, files or memories. The AI providers that answer you process each request under their own API terms; the Subprocessors page names them.',
    ],
    [
      'Who sees what',
      'To answer you, the words of your request and the context Korvi needs (earlier messages, relevant memory and file excerpts) go to the AI provider that answers that reply. The Subprocessors page names every provider and what it does.',
    ],
    [
      'Your content is never logged',
      'Korvi Cloud counts how much AI work each request used, and how long it took. It keeps no copy of your words, files or pictures in its logs, and neither do the usage statistics.',
    ],
    [
      "You're in control",
      'Export everything the account holds, delete a chat and what Korvi learned only from it disappears, switch memory off, or delete the account entirely.',
    ],
  ],
  policy: 'Privacy Policy',
  subprocessors: 'Subprocessors',
  exportTitle: 'Export data',
  exportDetail: 'Download everything the account holds: chats, projects, memories, skills, settings and the list of your files, as one zip.',
  exportButton: 'Export my data',
  exporting: 'Preparing…',
  exportFailed: "Couldn't export your data.",
  linksTitle: 'Shared links',
  linksDetail: 'Replies and chats you shared by link, with a button to stop sharing each one.',
  linksButton: 'Manage shared links',
  filesTitle: 'Uploaded files',
  filesDetail: "Everything you've attached or Korvi made for you.",
  filesButton: 'Open files',
  memoryTitle: 'Memory preferences',
  memoryDetail: 'What Korvi may remember, and Import memory.',
  memoryButton: 'Open memory settings',
  deleteTitle: 'Delete account',
  deleteDetail: "Deletes your Korvi account and what's stored with it. This opens the account page, where you confirm.",
  deleteButton: 'Delete account…',
  notifications: 'Notifications',
  emailTitle: 'Email notices',
  emailDetail: 'Get these by email too. Needs the email service.',
  emailSoon: 'Soon (needs the email service)',
};

const NOTIFY = ['notify_reply_finished', 'notify_scheduled', 'notify_approvals', 'notify_connectors'];

export function NotificationsSection({ host }: { host: SettingsHost }) {
  return (
    <section className="settings-section" data-testid="section-notifications">
      <h3>{privacyTexts.notifications}</h3>
      {NOTIFY.map((name) => (
        <SettingSwitchRow key={name} host={host} name={name} />
      ))}
      <SettingsRow title={privacyTexts.emailTitle} detail={privacyTexts.emailDetail} soon={privacyTexts.emailSoon} />
      <SaveNote note={host.note} />
    </section>
  );
}

function ExportRow({ host }: { host: SettingsHost }) {
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState('');
  const [problem, setProblem] = useState('');
  const run = async () => {
    setBusy(true);
    setDone('');
    setProblem('');
    try {
      setDone(await host.exportData());
    } catch (err) {
      setProblem(errorText(err, privacyTexts.exportFailed));
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsRow
      title={privacyTexts.exportTitle}
      detail={
        <>
          {privacyTexts.exportDetail}
          {done && <span role="status"> {done}</span>}
          {problem && <span role="alert"> {problem}</span>}
        </>
      }
    >
      <button className="kc-btn kc-dark kc-small" type="button" disabled={busy} onClick={() => void run()}>
        {busy ? privacyTexts.exporting : privacyTexts.exportButton}
      </button>
    </SettingsRow>
  );
}

function PolicyLink({ host, path, label }: { host: SettingsHost; path: string; label: string }) {
  return (
    <a
      href={webPage(path)}
      onClick={(e) => {
        e.preventDefault();
        host.openLink(webPage(path));
      }}
    >
      {label} <ExternalLink size={12} aria-hidden="true" />
    </a>
  );
}

export function PrivacySection({ host }: { host: SettingsHost }) {
  const t = privacyTexts;
  return (
    <section className="settings-section" data-testid="section-privacy">
      <h3>{t.heading}</h3>
      <div className="settings-prose" role="group" aria-label={t.howTitle}>
        <strong>{t.howTitle}</strong>
        {t.points.map(([title, body]) => (
          <p key={title}>
            <strong>{title}.</strong> {body}
          </p>
        ))}
        <p>
          <PolicyLink host={host} path="/privacy" label={t.policy} />
          {' · '}
          <PolicyLink host={host} path="/subprocessors" label={t.subprocessors} />
        </p>
      </div>
      <SyncRow host={host} />
      <ExportRow host={host} />
      <SettingsRow title={t.linksTitle} detail={t.linksDetail}>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={host.onOpenSharedLinks}>
          {t.linksButton}
        </button>
      </SettingsRow>
      <SettingsRow title={t.filesTitle} detail={t.filesDetail}>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={host.onOpenFiles}>
          {t.filesButton}
        </button>
      </SettingsRow>
      <SettingsRow title={t.memoryTitle} detail={t.memoryDetail}>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={host.onOpenMemoryPreferences}>
          {t.memoryButton}
        </button>
      </SettingsRow>
      <LocationRow host={host} />
      <SettingsRow title={t.deleteTitle} detail={t.deleteDetail}>
        <button type="button" className="danger-button" onClick={host.deleteAccount}>
          {t.deleteButton}
        </button>
      </SettingsRow>
      <SaveNote note={host.note} />
    </section>
  );
}
