// The Personalization tab: how Korvi talks (memory, instructions, base style and characteristics,
// writing style, voice) and what he may do by default. It saves into the personal record through its
// own queue and status line.

import { type ReactNode, useId, useState } from 'react';
import { api } from '../../core/apiTable';
import { LevelChoice, PersonalSkeleton, PersonalToggle, ToneConsentDialog } from './parts';
import {
  BASE_STYLES,
  CHARACTERISTICS,
  INSTRUCTIONS_MAX,
  INSTRUCTIONS_NEAR,
  PERSONAL_TEXT as T,
  SENSITIVITIES,
  SWITCHES,
} from './texts';
import { type Fields, usePersonalSave } from './usePersonalSave';
import './personalization.css';

export interface PersonalizationPageProps {
  onManageMemory?: () => void;
  onSaved?: (record: Fields) => void;
  /** The voice engine and Talk settings, shown in the Voice group while voice is on. */
  voice?: ReactNode;
}

const text = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);

// Absent counts as on for these two, as everywhere else in the app that reads them.
const switchOn = (r: Fields, field: string) => (field === 'show_model_chip' || field === 'voice_enabled' ? r[field] !== false : r[field] === true);

export function PersonalizationPage({ onManageMemory, onSaved, voice }: PersonalizationPageProps) {
  const { record, loadError, status, change } = usePersonalSave({ load: api.personalization, save: api.savePersonalization, onSaved });
  const [asking, setAsking] = useState(false);
  if (loadError)
    return (
      <p className="web-error" role="alert">
        {loadError}
      </p>
    );
  if (!record) return <PersonalSkeleton label={T.loading} />;

  const set = (field: string) => (value: unknown) => change({ [field]: value });
  const voiceOn = switchOn(record, 'voice_enabled');
  const style = BASE_STYLES.find((s) => s.value === record.base_style) ?? BASE_STYLES[0];
  const hearTone = (on: boolean) => {
    if (on && !record.hear_tone_consented_at) setAsking(true);
    else change({ hear_tone: on });
  };

  return (
    <div className="personalization" data-testid="personalization">
      <p className={`personal-status ${status.tone}`} role="status" aria-live="polite">
        {status.text}
      </p>

      <section className="personal-group">
        <h3>{T.memory}</h3>
        <PersonalToggle checked={record.memory_enabled === true} onChange={set('memory_enabled')} title={T.memoryTitle} detail={T.memoryDetail} />
        <button type="button" className="link-button" onClick={onManageMemory}>
          {T.manageMemory}
        </button>
      </section>

      <section className="personal-group">
        <h3>{T.instructions}</h3>
        <Instructions saved={text(record.custom_instructions, '')} onSave={set('custom_instructions')} />
      </section>

      <section className="personal-group">
        <h3>{T.personality}</h3>
        <p className="settings-detail">{T.personalityIntro}</p>
        <label className="personal-style">
          <strong>{T.baseStyle}</strong>
          <small>{style.hint}</small>
          <select className="field" value={style.value} onChange={(e) => change({ base_style: e.currentTarget.value })}>
            {BASE_STYLES.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        <h4>{T.characteristics}</h4>
        {CHARACTERISTICS.map(([field, label]) => (
          <LevelChoice key={field} label={label} value={text(record[field], 'default')} onChange={set(field)} />
        ))}
      </section>

      <section className="personal-group">
        <h3>{T.writing}</h3>
        <PersonalToggle checked={record.writing_style_reference === true} onChange={set('writing_style_reference')} title={T.writingTitle} detail={T.writingDetail} />
      </section>

      {voiceOn && (
        <section className="personal-group personal-voice" aria-label={T.voice}>
          {voice ?? <h3>{T.voice}</h3>}
          <Sensitivity value={text(record.interrupt_sensitivity, 'normal')} onChange={set('interrupt_sensitivity')} />
        </section>
      )}

      <section className="personal-group">
        <h3>{T.additional}</h3>
        {SWITCHES.map((s) => (
          <PersonalToggle key={s.field} checked={switchOn(record, s.field)} onChange={set(s.field)} title={s.title} detail={s.detail} />
        ))}
        <PersonalToggle checked={record.hear_tone === true} onChange={hearTone} title={T.toneTitle} detail={T.toneDetail} disabled={!voiceOn} />
      </section>

      {asking && (
        <ToneConsentDialog onClose={() => setAsking(false)} onConsent={() => change({ hear_tone: true, hear_tone_consented_at: new Date().toISOString() })} />
      )}
    </div>
  );
}

function Instructions({ saved, onSave }: { saved: string; onSave: (text: string) => void }) {
  const [draft, setDraft] = useState(saved);
  // Follows the saved text while rendering, so a reset can never land after the user's keystrokes.
  const [savedShown, setSavedShown] = useState(saved);
  if (savedShown !== saved) {
    setSavedShown(saved);
    setDraft(saved);
  }
  const counterId = useId();
  return (
    <>
      <p className="settings-detail">{T.instructionsIntro}</p>
      <textarea
        className="field"
        rows={4}
        maxLength={INSTRUCTIONS_MAX}
        aria-label={T.instructions}
        aria-describedby={counterId}
        placeholder={T.instructionsPlaceholder}
        value={draft}
        onChange={(e) => setDraft(e.currentTarget.value.slice(0, INSTRUCTIONS_MAX))}
        onBlur={() => draft !== saved && onSave(draft)}
      />
      <small id={counterId} className={draft.length > INSTRUCTIONS_NEAR ? 'personal-counter near' : 'personal-counter'}>
        {T.counter(draft.length)}
      </small>
    </>
  );
}

function Sensitivity({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  const name = useId();
  return (
    <fieldset className="personal-sensitivity">
      <legend>{T.sensitivity}</legend>
      <p className="settings-detail">{T.sensitivityDetail}</p>
      {SENSITIVITIES.map(([key, label]) => (
        <label key={key}>
          <input className="kc-check" type="radio" name={name} value={key} checked={key === value} onChange={() => onChange(key)} />
          {label}
        </label>
      ))}
    </fieldset>
  );
}
