// Walks the user through making a developer app of their own at a service, then takes its ID and
// secret once; both boxes are emptied after a successful save.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { openWebLink, plainError } from './notices';
import { disabledReason } from './texts';

export interface DeveloperAppGuide {
  key: string;
  name: string;
  idLabel: string;
  secretLabel: string | null;
  redirect?: string;
  note?: string;
  steps: string[];
  link?: string;
  linkLabel?: string;
}

export function DeveloperAppPanel({ guide, onSaved }: { guide: DeveloperAppGuide; onSaved?: () => void }) {
  const [id, setId] = useState('');
  const [secret, setSecret] = useState('');
  const [line, setLine] = useState<{ text: string; bad: boolean } | null>(null);
  const needsSecret = guide.secretLabel !== null;
  const ready = id.trim() !== '' && (!needsSecret || secret.trim() !== '');
  const save = async () => {
    try {
      await api.socialApp(guide.key, id.trim(), needsSecret ? secret.trim() : '');
      setId('');
      setSecret('');
      setLine({ text: 'Saved on this computer. Now press the sign-in button.', bad: false });
      onSaved?.();
    } catch (err) {
      setLine({ text: plainError(err), bad: true });
    }
  };
  return (
    <div className="site-form dev-app-panel" data-testid={`devapp-${guide.key}`}>
      <p>
        <strong>Needs a free developer app first.</strong> Make it once; the steps are here.
      </p>
      <ol>
        {guide.steps.map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ol>
      {guide.redirect && (
        <p>
          Address to register: <code>{guide.redirect}</code>
        </p>
      )}
      {guide.note && <p className="muted">{guide.note}</p>}
      {guide.link && (
        <button type="button" className="link-button" onClick={() => openWebLink(guide.link)}>
          {guide.linkLabel ?? guide.link.replace(/^https:\/\//, '')}
        </button>
      )}
      <label>
        {guide.idLabel}
        <input className="field" autoComplete="off" spellCheck={false} value={id} onChange={(e) => setId(e.target.value)} />
      </label>
      {needsSecret && (
        <label>
          {guide.secretLabel}
          <input className="field" type="password" autoComplete="off" value={secret} onChange={(e) => setSecret(e.target.value)} />
        </label>
      )}
      <button type="button" className="primary-button" disabled={!ready} onClick={() => void save()}>
        {' Save on this computer'}
      </button>
      <WhyNote when={!ready}>{disabledReason('app', needsSecret ? `the ${guide.idLabel} and the ${guide.secretLabel}` : `the ${guide.idLabel}`)}</WhyNote>
      {line && (
        <p className={line.bad ? 'connector-detail bad' : 'connector-detail'} role={line.bad ? 'alert' : 'status'}>
          {line.text}
        </p>
      )}
    </div>
  );
}
