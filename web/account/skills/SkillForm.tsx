// The three fields of a skill, used to create one, edit one, or edit a suggestion before saving it.

import { useState } from 'react';

export interface SkillFields {
  name: string;
  description: string;
  instructions: string;
}

const EMPTY: SkillFields = { name: '', description: '', instructions: '' };

export function SkillForm({
  initial = EMPTY,
  submitLabel,
  onSubmit,
  onCancel,
}: {
  initial?: SkillFields;
  submitLabel: string;
  onSubmit: (fields: SkillFields) => Promise<unknown>;
  onCancel: () => void;
}) {
  const [fields, setFields] = useState<SkillFields>(initial);
  const [busy, setBusy] = useState(false);
  const set = (k: keyof SkillFields) => (e: { target: { value: string } }) => setFields((f) => ({ ...f, [k]: e.target.value }));
  const ready = fields.name.trim() && fields.description.trim() && fields.instructions.trim();
  const submit = () => {
    setBusy(true);
    onSubmit({ name: fields.name.trim(), description: fields.description.trim(), instructions: fields.instructions.trim() })
      .catch(() => {})
      .finally(() => setBusy(false));
  };
  return (
    <form className="skill-form" onSubmit={(e) => e.preventDefault()}>
      <label>
        Name
        <input className="field" value={fields.name} onChange={set('name')} placeholder="e.g. Monthly sales report" />
      </label>
      <label>
        When to use it
        <textarea className="field" rows={2} value={fields.description} onChange={set('description')} placeholder="e.g. Use whenever I ask for the monthly sales report." />
      </label>
      <label>
        Instructions
        <textarea className="field" rows={8} value={fields.instructions} onChange={set('instructions')} placeholder={'How Korvi should do it, step by step.\n1. …\n2. …'} />
      </label>
      <div className="modal-actions">
        <button type="button" className="secondary-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="primary-button" disabled={!ready || busy} onClick={submit}>
          {submitLabel}
        </button>
      </div>
    </form>
  );
}
