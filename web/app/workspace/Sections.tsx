// The panel's Memory, Skills and Files sections, each folded at first and remembered by its id.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { Switch, WorkspaceSection } from '../../core/ui';
import { type ProjectSkill, packSwitchTo, skillLabel, skillRows } from './skills';

export const SKILLS_CHANGED = 'korvi:skills-changed';
const OPEN_SETTINGS = 'korvi-open-settings';

const count = (v: unknown): number | null => {
  if (Array.isArray(v)) return v.length;
  if (v && typeof v === 'object') {
    for (const key of ['facts', 'items', 'memories', 'notes']) {
      const inner = (v as Record<string, unknown>)[key];
      if (Array.isArray(inner)) return inner.length;
    }
  }
  return null;
};

export interface MemorySectionProps {
  projectId: string | null;
  privateChat: boolean;
  suggestions: number;
  refreshKey: number;
}

export function MemorySection({ projectId, privateChat, suggestions, refreshKey }: MemorySectionProps) {
  const [facts, setFacts] = useState<number | null>(null);
  const [notes, setNotes] = useState<number | null>(null);
  useEffect(() => {
    if (privateChat) return;
    let live = true;
    api.profile().then((r) => live && setFacts(count(r)), () => {});
    if (projectId) api.projectMemory(projectId).then((r) => live && setNotes(count(r)), () => {});
    return () => {
      live = false;
    };
  }, [projectId, privateChat, refreshKey]);
  return (
    <WorkspaceSection id="memory" title="Memory" defaultOpen={false}>
      {privateChat ? (
        <p className="muted">Private chat: Korvi isn't using your memory here, and won't remember anything from it.</p>
      ) : (
        <>
          <p>
            {facts ?? '–'} facts about you · {notes ?? '–'} notes for this project
          </p>
          {suggestions > 0 && <p className="muted">{`${suggestions} ${suggestions === 1 ? 'suggestion' : 'suggestions'} to review`}</p>}
          <button type="button" className="link-button" onClick={() => window.dispatchEvent(new CustomEvent(OPEN_SETTINGS, { detail: 'memory' }))}>
            Open Memory
          </button>
        </>
      )}
    </WorkspaceSection>
  );
}

function SkillRow({ skill, onTick, onDuplicate }: { skill: ProjectSkill; onTick(on: boolean): void; onDuplicate(): void }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="ws-skill">
      <div className="ws-skill-head">
        <button type="button" className="link-button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          {skillLabel(skill)}
        </button>
        <Switch checked={skill.ticked === true} onChange={onTick} label={skillLabel(skill)} />
      </div>
      {open && (
        <div className="ws-skill-details muted">
          <p>{skill.summary || skill.description || 'No description.'}</p>
          {skill.needs && <p>Needs: {skill.needs}</p>}
          <p>Edit or adjust in the Skills library</p>
          <button type="button" className="link-button" onClick={onDuplicate}>
            Duplicate to edit
          </button>
        </div>
      )}
    </li>
  );
}

export interface SkillsSectionProps {
  projectId: string | null;
  refreshKey: number;
  /** Opens the skills library; duplicating a skill opens it too. */
  onOpenLibrary?(): void;
  /** Opens the choice of this project's skills. */
  onChooseSkills?(): void;
}

export function SkillsSection({ projectId, refreshKey, onOpenLibrary, onChooseSkills }: SkillsSectionProps) {
  const [skills, setSkills] = useState<ProjectSkill[] | null>(null);
  const [problem, setProblem] = useState('');
  const [showOff, setShowOff] = useState(false);
  const load = useCallback(() => {
    if (!projectId) return;
    api.projectSkills<unknown>(projectId).then(
      (r) => setSkills(Array.isArray(r) ? (r as ProjectSkill[]) : []),
      () => {},
    );
  }, [projectId]);
  useEffect(() => {
    load();
    window.addEventListener(SKILLS_CHANGED, load);
    return () => window.removeEventListener(SKILLS_CHANGED, load);
  }, [load, refreshKey]);
  const act = (work: Promise<unknown>, failure: string) =>
    work.then(
      () => load(),
      () => {
        setProblem(failure);
        load();
      },
    );
  const tick = (s: ProjectSkill, on: boolean) => {
    if (!projectId) return;
    setProblem('');
    setSkills((list) => list?.map((x) => (x.id === s.id ? { ...x, ticked: on } : x)) ?? null);
    void act(api.setProjectSkill(projectId, s.id, on), "Couldn't change that skill.");
  };
  const duplicate = (s: ProjectSkill) =>
    api.duplicateSkill(s.id).then(
      () => {
        window.dispatchEvent(new Event(SKILLS_CHANGED));
        onOpenLibrary?.();
      },
      () => setProblem("Couldn't duplicate that skill."),
    );
  const rows = skills ? skillRows(skills) : null;
  return (
    <WorkspaceSection id="skills" title="Skills" defaultOpen={false}>
      {rows === null ? (
        <p className="muted">Loading…</p>
      ) : (
        <>
          {rows.packs.every((p) => p.on === 0) && rows.on.length === 0 && <p className="muted">No skills switched on for this project.</p>}
          <ul className="ws-skills">
            {rows.packs.map((p) => (
              <li key={p.pack} className="ws-skill">
                <div className="ws-skill-head">
                  <span>
                    {p.title} <span className="muted">{`${p.on} of ${p.total} on`}</span>
                  </span>
                  <span className="muted">{p.on > 0 ? 'On' : 'Off'}</span>
                  <Switch
                    checked={p.on > 0}
                    label={p.title}
                    onChange={() => projectId && void act(api.setProjectPack(projectId, p.pack, packSwitchTo(p)), "Couldn't change that pack.")}
                  />
                </div>
              </li>
            ))}
            {rows.on.map((s) => (
              <SkillRow key={s.id} skill={s} onTick={(on) => tick(s, on)} onDuplicate={() => void duplicate(s)} />
            ))}
          </ul>
          {rows.off.length > 0 && (
            <button type="button" className="link-button" onClick={() => setShowOff((v) => !v)}>
              {showOff ? `Hide switched-off skills (${rows.off.length})` : `Show switched-off skills (${rows.off.length})`}
            </button>
          )}
          {showOff && (
            <ul className="ws-skills">
              {rows.off.map((s) => (
                <SkillRow key={s.id} skill={s} onTick={(on) => tick(s, on)} onDuplicate={() => void duplicate(s)} />
              ))}
            </ul>
          )}
        </>
      )}
      {problem && <p className="banner-error">{problem}</p>}
      {onChooseSkills && (
        <button type="button" className="link-button" onClick={onChooseSkills}>
          Choose skills
        </button>
      )}
      {onOpenLibrary && (
        <button type="button" className="link-button" onClick={onOpenLibrary}>
          Skills library
        </button>
      )}
    </WorkspaceSection>
  );
}
