// Skills in one project: whole packs switched on or off, and single skills ticked. A tick shows at
// once; saves run one after another, and a failed one puts the tick back with the reason.

import { Sparkles } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { ProjectDialog, type ProjectDialogProps, serialSaves } from './ProjectDialog';
import { PROJECT_TEXT as T } from './texts';

export const SKILLS_CHANGED_EVENT = 'korvi:skills-changed';

export interface ProjectSkill {
  id: string;
  name?: string;
  title?: string | null;
  pack?: string | null;
  ticked?: boolean;
  official?: boolean;
  summary?: string | null;
  description?: string | null;
  needs?: string | null;
}

export interface SkillPack {
  id: string;
  title: string;
  count: number;
  ticked: number;
  on: boolean;
  suggested?: boolean;
  line?: string;
  contexts?: string[];
}

export interface ProjectSkillsProps extends ProjectDialogProps {
  /** Closes this dialog and opens the skills library. */
  onOpenGlobal?: () => void;
  /** How the skills library shortens a description to one line. */
  shorten?: (description: string) => string;
}

const named = (s: ProjectSkill) => s.title || s.name || '';
const changed = () => window.dispatchEvent(new Event(SKILLS_CHANGED_EVENT));

type Lists = { packs: SkillPack[]; skills: ProjectSkill[] };

/** A pack switched to `on`: every one of its skills ticked, or none. */
export function switchPack(packs: SkillPack[], skills: ProjectSkill[], id: string, on: boolean): Lists {
  return {
    packs: packs.map((p) => (p.id === id ? { ...p, on, ticked: on ? p.count : 0, suggested: on ? false : p.suggested } : p)),
    skills: skills.map((s) => (s.pack === id ? { ...s, ticked: on } : s)),
  };
}

/** One skill ticked or not, with its pack's count following. */
export function tickSkill(packs: SkillPack[], skills: ProjectSkill[], id: string, on: boolean): Lists {
  const skill = skills.find((s) => s.id === id);
  if (!skill || !!skill.ticked === on) return { packs, skills };
  const step = on ? 1 : -1;
  return {
    packs: packs.map((p) => (p.id === skill.pack ? { ...p, ticked: p.ticked + step, on: p.ticked + step > 0 } : p)),
    skills: skills.map((s) => (s.id === id ? { ...s, ticked: on } : s)),
  };
}

/** Puts one pack and its skills back as they were before a switch that failed. */
export function restorePack(now: Lists, before: Lists, id: string): Lists {
  const was = new Map(before.skills.filter((s) => s.pack === id).map((s) => [s.id, !!s.ticked]));
  const row = before.packs.find((p) => p.id === id);
  return {
    packs: now.packs.map((p) => (p.id === id && row ? row : p)),
    skills: now.skills.map((s) => (was.has(s.id) ? { ...s, ticked: was.get(s.id) } : s)),
  };
}

export function ProjectSkillsDialog({ projectId, projectName, onClose, onOpenGlobal, shorten }: ProjectSkillsProps) {
  const [lists, setLists] = useState<{ packs: SkillPack[]; skills: ProjectSkill[] | null }>({ packs: [], skills: null });
  const [failed, setFailed] = useState(false);
  const [message, setMessage] = useState('');
  const [openPack, setOpenPack] = useState<string | null>(null);
  const save = useMemo(() => serialSaves(), []);
  const { skills, packs } = lists;

  const readSkills = useCallback(
    () =>
      api.projectSkills(projectId).then(
        (r) => setLists((l) => ({ ...l, skills: Array.isArray(r) ? (r as ProjectSkill[]) : [] })),
        () => setFailed(true),
      ),
    [projectId],
  );
  const readPacks = useCallback(
    () =>
      api.skillPacks(projectId).then(
        (r) => Array.isArray(r) && setLists((l) => ({ ...l, packs: r as SkillPack[] })),
        () => {},
      ),
    [projectId],
  );
  // The packs first: asking for them adds the official skills to an account that never had them.
  useEffect(() => {
    void readPacks().then(readSkills);
  }, [readSkills, readPacks]);

  // Both lists change together: a pack's count follows its skills.
  const apply = (change: (l: Lists) => Lists) => setLists((l) => change({ packs: l.packs, skills: l.skills ?? [] }));

  const switchOn = async (pack: SkillPack, on: boolean) => {
    setMessage('');
    const before = { packs, skills: skills ?? [] };
    apply((l) => switchPack(l.packs, l.skills, pack.id, on));
    const r = await save(() => api.setProjectPack(projectId, pack.id, on));
    if (!r.ok) {
      apply((l) => restorePack(l, before, pack.id));
      setMessage(T.packFailed);
      if (r.last) await Promise.all([readSkills(), readPacks()]);
      return;
    }
    if (r.last) {
      if (Array.isArray(r.value)) setLists((l) => ({ ...l, packs: r.value as SkillPack[] }));
      await readSkills();
    }
    changed();
  };

  const tick = async (skill: ProjectSkill, on: boolean) => {
    setMessage('');
    apply((l) => tickSkill(l.packs, l.skills, skill.id, on));
    const r = await save(() => api.setProjectSkill(projectId, skill.id, on));
    if (!r.ok) {
      apply((l) => tickSkill(l.packs, l.skills, skill.id, !on));
      setMessage(T.skillFailed);
      if (r.last) await Promise.all([readSkills(), readPacks()]);
      return;
    }
    // A reply to an earlier save would undo ticks made since, so only the last one is shown.
    if (r.last && Array.isArray(r.value)) {
      setLists((l) => ({ ...l, skills: r.value as ProjectSkill[] }));
      void readPacks();
    }
    changed();
  };

  const list = skills ?? [];
  const shownPacks = packs.filter((p) => p.count > 0);
  const loose = list.filter((s) => !s.pack);
  const lineOf = (s: ProjectSkill) =>
    s.official ? s.summary || (shorten ? shorten(s.description ?? '') : (s.description ?? '')) : (s.description ?? '');

  return (
    <ProjectDialog className="modal project-skills" label={T.skillsTitle.trim()} onClose={onClose}>
      <small className="settings-eyebrow">{T.skillsEyebrow(projectName)}</small>
      <h2>
        <Sparkles size={16} aria-hidden="true" />
        {T.skillsTitle}
      </h2>
      <p className="settings-copy">{T.skillsIntro(projectName)}</p>
      {failed && skills === null ? (
        <p className="connector-detail bad">{T.skillsFailed}</p>
      ) : skills === null ? (
        <p className="muted">{T.loading}</p>
      ) : list.length === 0 ? (
        <p className="muted">{T.skillsEmpty}</p>
      ) : (
        <>
          {shownPacks.map((p) => (
            <div key={p.id} className="project-pack" data-testid={`project-pack-${p.id}`}>
              <div className="project-row">
                <span>
                  <strong>{p.title}</strong> <span className="status-pill tone-ok">{T.packCount(p.ticked, p.count)}</span>
                  {p.suggested && !p.on && (
                    <span className="status-pill tone-warn" data-testid={`suggested-${p.id}`}>
                      {T.suggested}
                    </span>
                  )}
                </span>
                <Switch checked={p.on} label={T.packSwitch(p.title, projectName)} onChange={(on) => void switchOn(p, on)} />
              </div>
              <small className="muted">
                {p.line ? `${p.line}. ` : ''}
                {(p.contexts ?? []).includes('coding') && !(p.contexts ?? []).includes('chat') ? T.codingOnly : T.whenFits}{' '}
                <button type="button" className="link-button" aria-expanded={openPack === p.id} onClick={() => setOpenPack((o) => (o === p.id ? null : p.id))}>
                  {openPack === p.id ? T.hideSkills : T.chooseSkills}
                </button>
              </small>
              {openPack === p.id &&
                list
                  .filter((s) => s.pack === p.id)
                  .map((s) => (
                    <div key={s.id} className="project-row project-sub">
                      <span>{named(s)}</span>
                      <Switch checked={!!s.ticked} label={T.inProject(s.name || named(s), projectName)} onChange={(on) => void tick(s, on)} />
                    </div>
                  ))}
            </div>
          ))}
          {loose.map((s) => (
            <div key={s.id} className="project-row">
              <span>
                <strong>{named(s)}</strong> {s.official && <span className="status-pill tone-ok">{T.official}</span>}
                <br />
                <small className="muted">
                  {lineOf(s)}
                  {s.needs ? T.needs(s.needs) : ''}
                </small>
              </span>
              <Switch checked={!!s.ticked} label={T.inProject(s.name || named(s), projectName)} onChange={(on) => void tick(s, on)} />
            </div>
          ))}
        </>
      )}
      {message && (
        <p className="connector-detail bad" role="alert">
          {message}
        </p>
      )}
      <div className="modal-actions">
        {onOpenGlobal && (
          <button className="kc-btn kc-dark" type="button" onClick={onOpenGlobal}>
            {T.openLibrary}
          </button>
        )}
        <button type="button" className="primary-button" onClick={onClose}>
          {T.done}
        </button>
      </div>
    </ProjectDialog>
  );
}
