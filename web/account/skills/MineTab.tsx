// The user's own skills: Korvi's suggestions, the saved skills with their versions, and adding new ones.

import { useRef, useState } from 'react';
import type { SkillFile } from '../../core/api/personal';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { ListSkeleton } from '../../core/ui';
import { SkillSwitch, TURN_ON_LINE } from './OfficialTab';
import { SkillForm, type SkillFields } from './SkillForm';
import { isOn, lastUsed, type Skill } from './rules';

export interface MineActions {
  run: (work: () => Promise<unknown>, status?: (result: unknown) => string | null) => Promise<boolean>;
  setOn: (s: Skill, on: boolean) => void;
}

const fieldsOf = (s: Skill): SkillFields => ({ name: s.name, description: s.description ?? '', instructions: s.instructions ?? '' });

function Suggestion({ skill, actions }: { skill: Skill; actions: MineActions }) {
  const [editing, setEditing] = useState(false);
  const decide = (decision: string, extra = {}) => actions.run(() => api.decideSkill(skill.id, decision, extra));
  if (editing)
    return <SkillForm initial={fieldsOf(skill)} submitLabel="Save skill" onSubmit={(f) => decide('approved', { ...f })} onCancel={() => setEditing(false)} />;
  return (
    <div className="skill-suggestion">
      <p>Korvi suggests saving this as a skill:</p>
      <strong>{skill.name}</strong>
      <p>{skill.description}</p>
      <pre>{skill.instructions}</pre>
      <button type="button" className="secondary-button" onClick={() => setEditing(true)}>
        Edit first
      </button>
      <button type="button" className="secondary-button" onClick={() => void decide('rejected')}>
        No thanks
      </button>
      <button type="button" className="primary-button" onClick={() => void decide('approved')}>
        Save skill
      </button>
    </div>
  );
}

function SkillRow({ skill, actions }: { skill: Skill; actions: MineActions }) {
  const confirm = useConfirm();
  const [editing, setEditing] = useState(false);
  const [versions, setVersions] = useState<{ version: number; created_at: string }[] | null>(null);
  const [showVersions, setShowVersions] = useState(false);
  const loadVersions = () => api.skillVersions(skill.id).then((r) => setVersions(Array.isArray(r) ? r : []), () => setVersions([]));
  const files = skill.files?.length ?? 0;
  if (editing)
    return (
      <SkillForm
        initial={fieldsOf(skill)}
        submitLabel="Save changes"
        onSubmit={(f) => actions.run(() => api.editSkill(skill.id, { ...f })).then((ok) => ok && setEditing(false))}
        onCancel={() => setEditing(false)}
      />
    );
  const remove = async () => {
    const sure = await confirm({
      title: 'Delete this skill?',
      body: `“${skill.name}” will be deleted, with its saved versions. This can't be undone.`,
      confirmLabel: 'Delete',
      danger: true,
    });
    if (sure) await actions.run(() => api.deleteSkill(skill.id));
  };
  return (
    <li className={isOn(skill) ? 'skill-row' : 'skill-row disabled'}>
      <strong>{skill.name}</strong>
      <p>{skill.description}</p>
      <small>
        v{skill.version ?? 1} · {lastUsed(skill.last_used_at)}
        {files > 0 && ` · ${files} extra ${files === 1 ? 'file' : 'files'}`}
      </small>
      <SkillSwitch skill={skill} setOn={actions.setOn} />
      <button type="button" className="link-button" onClick={() => setEditing(true)}>
        Edit
      </button>
      <button
        type="button"
        className="link-button"
        onClick={() => {
          if (!showVersions) void loadVersions();
          setShowVersions(!showVersions);
        }}
      >
        Versions
      </button>
      <button
        type="button"
        className="link-button"
        onClick={() => void actions.run(() => api.exportSkill(skill.id), (r) => `Exported to Downloads as ${String((r as { name?: unknown }).name ?? '')}`)}
      >
        Export
      </button>
      <button type="button" className="link-button" onClick={() => void remove()}>
        Delete
      </button>
      {showVersions && (
        <ul className="skill-versions">
          {(versions ?? []).map((v) => (
            <li key={v.version}>
              v{v.version} · {new Date(v.created_at).toLocaleString()}{' '}
              {v.version === skill.version ? (
                'current'
              ) : (
                <button type="button" className="link-button" onClick={() => void actions.run(() => api.rollbackSkill(skill.id, v.version)).then(loadVersions)}>
                  Restore this version
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}

export function MineTab({ mine, suggested, loaded, actions }: { mine: Skill[]; suggested: Skill[]; loaded: boolean; actions: MineActions }) {
  const [creating, setCreating] = useState(false);
  const filePicker = useRef<HTMLInputElement>(null);
  const folderPicker = useRef<HTMLInputElement>(null);
  const importFiles = (list: FileList | null) => {
    const files: SkillFile[] = [...(list ?? [])].map((f) => ({ file: f, path: f.webkitRelativePath || f.name }));
    if (files.length) void actions.run(() => api.importSkill(files));
  };
  return (
    <div>
      <p>Every skill you added, saved or copied. {TURN_ON_LINE}</p>
      <p>
        A skill is a saved way of doing a kind of task — a report format, your writing style, a memo structure. Korvi sees each skill's name and "when to use it", and
        follows the full instructions when a request matches.
      </p>
      {suggested.length > 0 && (
        <section>
          <h4>Suggested</h4>
          {suggested.map((s) => (
            <Suggestion key={s.id} skill={s} actions={actions} />
          ))}
        </section>
      )}
      <h4>Your skills{mine.length > 0 && ` ${mine.length}`}</h4>
      <div className="skill-adding">
        <button type="button" className="secondary-button" onClick={() => setCreating(true)}>
          New skill
        </button>
        <button type="button" className="secondary-button" onClick={() => filePicker.current?.click()}>
          Import SKILL.md or .zip
        </button>
        <button type="button" className="secondary-button" onClick={() => folderPicker.current?.click()}>
          Import a folder
        </button>
        <input ref={filePicker} type="file" hidden accept=".md,.zip,text/markdown,application/zip" onChange={(e) => (importFiles(e.target.files), (e.target.value = ''))} />
        <input
          ref={folderPicker}
          type="file"
          hidden
          multiple
          {...{ webkitdirectory: '' }}
          onChange={(e) => (importFiles(e.target.files), (e.target.value = ''))}
        />
      </div>
      {creating && (
        <SkillForm
          submitLabel="Create skill"
          onSubmit={(f) => actions.run(() => api.createSkill({ ...f })).then((ok) => ok && setCreating(false))}
          onCancel={() => setCreating(false)}
        />
      )}
      {!loaded ? (
        <ListSkeleton rows={3} label="Loading your skills" />
      ) : mine.length === 0 ? (
        <p className="muted">No skills yet. Create one, import a SKILL.md, or teach Korvi how you like something done and he'll offer to save it.</p>
      ) : (
        <ul className="skill-rows">
          {mine.map((s) => (
            <SkillRow key={s.id} skill={s} actions={actions} />
          ))}
        </ul>
      )}
    </div>
  );
}
