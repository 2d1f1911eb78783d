// The official skills: packs first, then the included skills grouped by category.

import { useState } from 'react';
import { Switch } from '../../core/ui';
import { categoryGroups, isOn, type PackGroup, packGroups, packLine, showSkillsLabel, type Skill, shownTitle, skillLine } from './rules';

export interface SkillActions {
  setOn: (s: Skill, on: boolean) => void;
  copy: (s: Skill) => void;
  packOn: (pack: string) => void;
}

export function SkillSwitch({ skill, setOn }: { skill: Skill; setOn: (s: Skill, on: boolean) => void }) {
  const on = isOn(skill);
  return (
    <span className="skill-switch" title={on ? 'On: you can use it in your chats' : 'Off: no chat can use it'}>
      <Switch checked={on} onChange={(v) => setOn(skill, v)} label={`${shownTitle(skill)} on or off`} />
      {on ? 'On' : 'Off'}
    </span>
  );
}

function OfficialCard({ skill, actions }: { skill: Skill; actions: SkillActions }) {
  const [open, setOpen] = useState(false);
  return (
    <div className={isOn(skill) ? 'skill-card official' : 'skill-card official disabled'}>
      <div className="skill-card-head">
        <strong>{shownTitle(skill)}</strong>
        <span className="badge" title="Made by Korvi Control. Free, updated with the app.">
          Official
        </span>
        <SkillSwitch skill={skill} setOn={actions.setOn} />
      </div>
      <p>{skillLine(skill)}</p>
      <button type="button" className="link-button" onClick={() => setOpen(!open)}>
        {open ? 'Hide instructions' : 'View instructions'}
      </button>
      {open && <pre>{skill.instructions}</pre>}
      <button
        type="button"
        className="link-button"
        title="Make an editable copy under Mine. Updates to the official skill never change your copy."
        onClick={() => actions.copy(skill)}
      >
        Make a copy
      </button>
    </div>
  );
}

function PackSection({ group, actions }: { group: PackGroup; actions: SkillActions }) {
  const [open, setOpen] = useState(false);
  return (
    <section data-testid={`pack-${group.id}`} className="skill-pack">
      <h4>
        {group.title} <span className="muted">{group.skills.length}</span>
      </h4>
      <p>{packLine(group)}</p>
      <button type="button" className="primary-button small" data-testid={`pack-on-${group.id}`} onClick={() => actions.packOn(group.id)}>
        Turn on all in this pack
      </button>
      <button type="button" className="link-button" onClick={() => setOpen(!open)}>
        {open ? 'Hide the skills' : showSkillsLabel(group.skills.length)}
      </button>
      {open && (
        <div className="skill-grid">
          {group.skills.map((s) => (
            <OfficialCard key={s.id} skill={s} actions={actions} />
          ))}
        </div>
      )}
    </section>
  );
}

export const TURN_ON_LINE = 'Turn a skill on here to use it in your chats. In each chat, choose which ones to use from the + menu.';

export function OfficialTab({ official, actions }: { official: Skill[]; actions: SkillActions }) {
  const inPacks = official.filter((s) => s.pack).length;
  return (
    <div>
      <p className="muted">
        {official.length - inPacks} included · {inPacks} in packs · {official.length} in all
      </p>
      <p>{TURN_ON_LINE}</p>
      <p>Free skills made by Korvi Control, kept up to date with the app. To change one, make a copy — your copy is yours, and updates never touch it.</p>
      {packGroups(official).map((g) => (
        <PackSection key={g.id} group={g} actions={actions} />
      ))}
      {categoryGroups(official).map((c) => (
        <section key={c.name}>
          <h4>{c.name}</h4>
          <div className="skill-grid">
            {c.skills.map((s) => (
              <OfficialCard key={s.id} skill={s} actions={actions} />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
