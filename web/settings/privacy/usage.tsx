// The anonymous usage statistics: the first-launch question and the panel on the Privacy tab.

import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { useOverlayOpen } from '../../core/overlays';
import { Switch, useFocusTrap } from '../../core/ui';
import { SettingsRow } from '../personal';

export const usageChoiceTexts = {
  title: 'Help improve Korvi?',
  intro:
    'Korvi Control can share anonymous usage statistics: which features are used, how often, and how fast they are. It helps decide what to build next and what to fix.',
  shared: [
    'Which features you use (Talk, second opinions, documents, skills, connections…)',
    'Which AI answered, and whether Auto or you picked it',
    'How long replies take, in ranges',
    'Errors, as codes',
    'Your app version, system version and type of computer',
  ],
  never: [
    'What you say, type or hear, and what Korvi replies',
    'File names, file contents or chat titles',
    'Your name, email or contacts',
    'Exact amounts of money',
    'Anything at all from a Private chat',
  ],
  note: "It's linked to a random ID made on this computer, not to you. You can change this anytime in Settings → Privacy.",
  offNote: ' Sharing is off: nothing is recorded, and anything waiting to be sent was deleted.',
  share: 'Share anonymous statistics',
  dontShare: "Don't share",
  saveFailed: "Couldn't save your choice.",
  loadFailed: "Couldn't load the setting.",
  switchTitle: 'Share anonymous usage statistics',
  switchFailed: "Couldn't save it.",
  see: "See what's shared",
  hide: "Hide what's shared",
  recentFailed: "Couldn't load them.",
  nothingYet: 'Nothing yet. ',
  appearOn: 'Events appear here as you use Korvi.',
  appearOff: 'Sharing is off, so nothing is recorded.',
};

type Choice = 'on' | 'off' | null;
const choiceOf = (r: unknown): Choice => {
  const c = (r as { choice?: unknown } | null)?.choice;
  return c === 'on' || c === 'off' ? c : null;
};

export function UsageChoiceLists() {
  return (
    <div className="usage-lists">
      <div>
        <strong>Shared</strong>
        <ul>
          {usageChoiceTexts.shared.map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
      </div>
      <div>
        <strong>Never shared</strong>
        <ul>
          {usageChoiceTexts.never.map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
      </div>
    </div>
  );
}

export function UsageChoiceDialog({ onDone }: { onDone: (on: boolean) => void }) {
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const choose = async (on: boolean) => {
    setBusy(true);
    setFailed(false);
    try {
      await api.setUsage(on, 'first_launch');
    } catch {
      setFailed(true);
      setBusy(false);
      return;
    }
    onDone(on);
  };
  return (
    <div className="modal-backdrop">
      <div ref={ref} className="modal usage-modal" role="dialog" aria-modal="true" aria-labelledby="usage-choice-title" data-testid="usage-choice">
        <small className="settings-eyebrow">PRIVACY</small>
        <h2 id="usage-choice-title">{usageChoiceTexts.title}</h2>
        <p>{usageChoiceTexts.intro}</p>
        <UsageChoiceLists />
        <p className="muted">{usageChoiceTexts.note}</p>
        {failed && <p role="alert">{usageChoiceTexts.saveFailed}</p>}
        <div className="modal-actions">
          <button type="button" className="primary-button" disabled={busy} onClick={() => void choose(true)}>
            {usageChoiceTexts.share}
          </button>
          <button className="kc-btn kc-dark" type="button" disabled={busy} onClick={() => void choose(false)}>
            {usageChoiceTexts.dontShare}
          </button>
        </div>
      </div>
    </div>
  );
}

export interface UsageEvent {
  line?: unknown;
  day?: unknown;
  hour?: unknown;
  sent?: unknown;
}

export function usageEventWhen(e: UsageEvent): string {
  const hour = typeof e.hour === 'number' ? String(Math.trunc(e.hour)).padStart(2, '0') : '00';
  return `${String(e.day ?? '')} · ${hour}:00 UTC · ${e.sent === true ? 'sent' : 'waiting to be sent'}`;
}

export function UsageStatsPanel() {
  const [choice, setChoice] = useState<Choice>(null);
  const [problem, setProblem] = useState('');
  const [recent, setRecent] = useState<UsageEvent[] | null>(null);
  useEffect(() => {
    api.usageSettings().then(
      (r: unknown) => setChoice(choiceOf(r)),
      () => setProblem(usageChoiceTexts.loadFailed),
    );
  }, []);
  const fetchRecent = async () => {
    try {
      const r = (await api.usageRecent()) as { events?: unknown } | null;
      setRecent(Array.isArray(r?.events) ? (r.events as UsageEvent[]) : []);
      setProblem('');
    } catch {
      setProblem(usageChoiceTexts.recentFailed);
    }
  };
  const toggle = async (on: boolean) => {
    setProblem('');
    try {
      setChoice(choiceOf(await api.setUsage(on, 'settings')));
      if (recent) await fetchRecent();
    } catch (err) {
      setProblem(errorText(err, usageChoiceTexts.switchFailed));
    }
  };
  const on = choice === 'on';
  return (
    <section className="privacy-panel" data-testid="usage-stats">
      <SettingsRow title={usageChoiceTexts.switchTitle} detail={usageChoiceTexts.intro}>
        <Switch checked={on} label={usageChoiceTexts.switchTitle} onChange={(v) => void toggle(v)} />
      </SettingsRow>
      <UsageChoiceLists />
      <p className="muted">
        {usageChoiceTexts.note}
        {choice === 'off' && usageChoiceTexts.offNote}
      </p>
      <button type="button" className="kc-btn kc-dark kc-small usage-see" onClick={() => (recent ? setRecent(null) : void fetchRecent())}>
        {recent ? usageChoiceTexts.hide : usageChoiceTexts.see}
      </button>
      {problem && <p role="alert">{problem}</p>}
      {recent && (
        <ul className="usage-recent">
          {recent.length === 0 && <li>{usageChoiceTexts.nothingYet + (on ? usageChoiceTexts.appearOn : usageChoiceTexts.appearOff)}</li>}
          {recent.map((e, i) => (
            <li key={i}>
              {String(e.line ?? '')} <small>{usageEventWhen(e)}</small>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
