// The schedule editor dialog: name, instruction, timetable, missed runs, cost caps and skills. In
// activate mode saving also approves a proposed schedule.

import { CalendarClock, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { CLOSE_OVERLAYS_EVENT, dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { DAY_NAMES, editorProblem, normaliseRule, ruleForm, ruleText, type Freq, type RuleForm, type Schedule } from './rules';
import { SCHEDULE_TEXT as T } from './texts';
import './schedules.css';

export interface ScheduleEditorProps {
  schedule: Schedule;
  onClose: () => void;
  onSaved: (schedule: Schedule) => void;
  activate?: boolean;
}

interface Skill {
  id: string;
  name?: string;
  ticked?: boolean;
}

const FREQS = Object.keys(T.freqs) as Freq[];

/** The skills the project offers; null while loading. */
function useProjectSkills(projectId: string | null | undefined): Skill[] | null {
  const [skills, setSkills] = useState<Skill[] | null>(projectId ? null : []);
  useEffect(() => {
    if (!projectId) return;
    let live = true;
    api.projectSkills(projectId).then(
      (list) => live && setSkills(Array.isArray(list) ? (list as Skill[]) : []),
      () => live && setSkills([]),
    );
    return () => {
      live = false;
    };
  }, [projectId]);
  return skills;
}

export function ScheduleEditor({ schedule, onClose, onSaved, activate = false }: ScheduleEditorProps) {
  const [name, setName] = useState(schedule.name ?? '');
  const [instruction, setInstruction] = useState(schedule.instruction ?? '');
  const [form, setForm] = useState<RuleForm>(() => ruleForm(schedule.rule));
  const [missed, setMissed] = useState(schedule.missed_policy === 'skip' ? 'skip' : 'catch_up');
  const [capRun, setCapRun] = useState(String(schedule.cost_cap_run_usd ?? 1));
  const [capMonth, setCapMonth] = useState(String(schedule.cost_cap_month_usd ?? 20));
  const [skillIds, setSkillIds] = useState<string[] | null>(schedule.skill_ids ?? null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const skills = useProjectSkills(schedule.project_id);
  const box = useRef<HTMLDivElement>(null);
  useOverlayOpen(true);
  useFocusTrap(box, { focusFirst: true });

  useEffect(() => {
    window.addEventListener(CLOSE_OVERLAYS_EVENT, onClose);
    return () => window.removeEventListener(CLOSE_OVERLAYS_EVENT, onClose);
  }, [onClose]);

  const rule = normaliseRule(form);
  const set = (patch: Partial<RuleForm>) => setForm((f) => ({ ...f, ...patch }));
  const toggleDay = (d: number) => set({ days: form.days.includes(d) ? form.days.filter((x) => x !== d) : [...form.days, d] });
  const sameAsProject = skillIds === null;

  const save = async () => {
    const caps = { run: capRun.trim() === '' ? NaN : Number(capRun), month: capMonth.trim() === '' ? NaN : Number(capMonth) };
    const problem = editorProblem(rule, caps);
    if (problem) return setError(problem);
    const fields = {
      name: name.trim(),
      instruction,
      rule,
      missed_policy: missed,
      cost_cap_run_usd: caps.run,
      cost_cap_month_usd: caps.month,
      skill_ids: skillIds,
    };
    setSaving(true);
    setError('');
    try {
      const saved = (activate ? await api.activateSchedule(schedule.id, fields) : await api.updateSchedule(schedule.id, fields)) as Schedule;
      setSaving(false);
      onSaved(saved);
      onClose();
    } catch (err) {
      setError(errorText(err, T.saveFailed));
      setSaving(false);
    }
  };

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={box} className="modal schedule-editor" role="dialog" aria-modal="true" aria-labelledby="schedule-editor-heading" data-testid="schedule-editor">
        <header className="schedule-editor-head">
          <div>
            <p className="eyebrow">{T.eyebrow}</p>
            <h2 id="schedule-editor-heading">{activate ? T.headingActivate : T.heading}</h2>
          </div>
          <button type="button" className="icon-btn" aria-label={T.close} onClick={onClose}>
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        <label className="field">
          {T.name}
          <input className="field" value={name} maxLength={200} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="field">
          {T.instruction}
          <textarea className="field" rows={4} value={instruction} onChange={(e) => setInstruction(e.target.value)} />
        </label>
        <label className="field">
          {T.howOften}
          <select className="field" value={form.freq} onChange={(e) => set({ freq: e.target.value as Freq })}>
            {FREQS.map((f) => (
              <option key={f} value={f}>
                {T.freqs[f]}
              </option>
            ))}
          </select>
        </label>
        {form.freq === 'once' ? (
          <label className="field">
            {T.dateTime}
            <input className="field" type="datetime-local" value={form.at} onChange={(e) => set({ at: e.target.value })} />
          </label>
        ) : (
          <label className="field">
            {T.time}
            <input className="field" type="time" value={form.time} onChange={(e) => set({ time: e.target.value })} />
          </label>
        )}
        {form.freq === 'monthly' && (
          <label className="field">
            {T.day}
            <select className="field" value={form.day} onChange={(e) => set({ day: Number(e.target.value) })}>
              {Array.from({ length: 31 }, (_, i) => (
                <option key={i + 1} value={i + 1}>
                  {i + 1}
                </option>
              ))}
              <option value={-1}>{T.lastDay}</option>
            </select>
          </label>
        )}
        {form.freq === 'weekly' && (
          <div className="field" role="group" aria-label={T.days}>
            {T.days}
            <div className="schedule-days">
              {DAY_NAMES.map((d, i) => (
                <button className="kc-plain" key={d} type="button" aria-label={d} aria-pressed={form.days.includes(i)} onClick={() => toggleDay(i)}>
                  {d.slice(0, 3)}
                </button>
              ))}
            </div>
          </div>
        )}
        <p className="schedule-preview" data-testid="schedule-preview">
          <CalendarClock size={13} aria-hidden="true" /> {ruleText(rule)}
          {T.yourTime(schedule.timezone ?? '')}
        </p>
        <fieldset className="field">
          <legend>{T.missed}</legend>
          <label>
            <input className="kc-check" type="radio" name="missed" checked={missed === 'catch_up'} onChange={() => setMissed('catch_up')} /> {T.catchUp}
          </label>
          <label>
            <input className="kc-check" type="radio" name="missed" checked={missed === 'skip'} onChange={() => setMissed('skip')} /> {T.skip}
          </label>
        </fieldset>
        <label className="field">
          {T.capRun}
          <input className="field" type="number" min={0.01} step={0.1} value={capRun} onChange={(e) => setCapRun(e.target.value)} />
        </label>
        <label className="field">
          {T.capMonth}
          <input className="field" type="number" min={0.01} step={1} value={capMonth} onChange={(e) => setCapMonth(e.target.value)} />
        </label>
        <fieldset className="field">
          <legend>{T.skills}</legend>
          <label>
            <input
              className="kc-check"
              type="checkbox"
              checked={sameAsProject}
              onChange={(e) => setSkillIds(e.target.checked ? null : (skills ?? []).filter((s) => s.ticked).map((s) => s.id))}
            />{' '}
            {T.sameAsProject}
          </label>
          {skills === null ? (
            <p className="muted">{T.loading}</p>
          ) : skills.length === 0 ? (
            <p className="muted">{T.noSkills}</p>
          ) : (
            skills.map((s) => (
              <label key={s.id}>
                <input
                  className="kc-check"
                  type="checkbox"
                  disabled={sameAsProject}
                  checked={sameAsProject ? s.ticked === true : (skillIds ?? []).includes(s.id)}
                  onChange={(e) => setSkillIds((ids) => (e.target.checked ? [...(ids ?? []), s.id] : (ids ?? []).filter((x) => x !== s.id)))}
                />{' '}
                {s.name || s.id}
              </label>
            ))
          )}
        </fieldset>
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button type="button" className="link-btn" onClick={onClose}>
            {T.cancel}
          </button>
          <button type="button" className="kc-btn kc-steel" disabled={saving || !instruction.trim()} onClick={() => void save()}>
            {activate ? T.saveActivate : T.save}
          </button>
        </div>
      </div>
    </div>
  );
}
