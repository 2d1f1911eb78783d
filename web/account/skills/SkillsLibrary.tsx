// The skills library dialog: official skills and packs, the user's own skills and Korvi's suggestions.
// Every change reloads the list, and every load tells the main screen skills may have changed.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { Button, Dialog, ListSkeleton, StatusLines } from '../../core/ui';
import { BackToTop } from '../../core/ui';
import { MineTab } from './MineTab';
import { OfficialTab, type SkillActions } from './OfficialTab';
import { SkillBulkSwitch } from './SkillBulkSwitch';
import { isOn, type Skill, sortSkills } from './rules';
import './skills.css';

export function SkillsLibrary({ onClose, onChanged }: { onClose: () => void; onChanged?: () => void }) {
  const [skills, setSkills] = useState<Skill[] | null>(null);
  const [tab, setTab] = useState<'official' | 'mine'>('official');
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const changed = useRef(onChanged);
  changed.current = onChanged;

  const load = useCallback(
    () =>
      api.skills().then(
        (r) => {
          setSkills(Array.isArray(r) ? (r as Skill[]) : []);
          changed.current?.();
        },
        (e) => setError(errorText(e, 'Something went wrong')),
      ),
    [],
  );
  useEffect(() => void load(), [load]);

  // A failure keeps the lists as they were; a success reloads them.
  const run = async (work: () => Promise<unknown>, say?: (result: unknown) => string | null) => {
    try {
      const result = await work();
      setError(null);
      if (say) setStatus(say(result));
      await load();
      return true;
    } catch (e) {
      setError(errorText(e, 'Something went wrong'));
      return false;
    }
  };
  const setOn = (s: Skill, on: boolean) => void run(() => api.editSkill(s.id, { enabled: on }));
  const actions: SkillActions = {
    setOn,
    packOn: (pack) => void run(() => api.turnOnPack(pack)),
    copy: (s) =>
      void run(
        () => api.duplicateSkill(s.id),
        (r) => `Copied to Mine as “${String((r as { name?: unknown }).name ?? '')}” — edit it there.`,
      ).then((ok) => ok && setTab('mine')),
  };
  const { official, mine, suggested } = sortSkills(skills ?? []);
  const rows = [...official, ...mine].map((s) => ({ name: s.id, enabled: isOn(s), switchable: s.switchable }));

  return (
    <Dialog
      title="Skills"
      label="Skills"
      eyebrow="SKILLS LIBRARY"
      size="wide"
      className="memory-modal skills-library"
      closeLabel="Close the skills library"
      onClose={onClose}
      footer={
        <Button variant="primary" onClick={onClose}>
          Close
        </Button>
      }
    >
        <StatusLines status={status ?? ''} problem={error ?? ''} />
        <div role="tablist" className="segmented skill-tabs">
          <button type="button" role="tab" className={tab === 'official' ? 'segmented-option active' : 'segmented-option'} aria-selected={tab === 'official'} onClick={() => setTab('official')}>
            Official {official.length}
          </button>
          <button type="button" role="tab" className={tab === 'mine' ? 'segmented-option active' : 'segmented-option'} aria-selected={tab === 'mine'} onClick={() => setTab('mine')}>
            Mine {mine.length + suggested.length}
          </button>
        </div>
        <SkillBulkSwitch rows={rows} apply={(id, on) => api.editSkill(id, { enabled: on })} onDone={() => void load()} />
        {tab === 'official' ? (
          skills === null ? (
            <ListSkeleton rows={4} label="Loading skills" />
          ) : (
            <OfficialTab official={official} actions={actions} />
          )
        ) : (
          <MineTab mine={mine} suggested={suggested} loaded={skills !== null} actions={{ run, setOn }} />
        )}
        <BackToTop />
    </Dialog>
  );
}
