// The memory manager and the skills library as the main screen opens them from its menus, the
// bell and the workspace.

import { type ReactNode, useEffect, useState } from 'react';
import { reportDialogOpen } from '../../core/usage';
import { MemoryManager, type MemoryProject } from './MemoryManager';
import { SkillsLibrary } from '../skills/SkillsLibrary';

export const SKILLS_CHANGED_EVENT = 'korvi:skills-changed';

export function useMemorySkills({ projects, projectId }: { projects: MemoryProject[]; projectId: string | null }) {
  const [open, setOpen] = useState<'memory' | 'skills' | null>(null);
  const close = () => setOpen(null);
  // A bug report started now names the open dialog as the screen.
  useEffect(() => {
    reportDialogOpen('memory', open === 'memory');
    reportDialogOpen('skills', open === 'skills');
  }, [open]);
  const dialogs: ReactNode =
    open === 'memory' ? (
      <MemoryManager projects={projects} initialProjectId={projectId} onClose={close} />
    ) : open === 'skills' ? (
      <SkillsLibrary onClose={close} onChanged={() => window.dispatchEvent(new CustomEvent(SKILLS_CHANGED_EVENT))} />
    ) : null;
  return { openMemory: () => setOpen('memory'), openSkills: () => setOpen('skills'), dialogs };
}
