// The memory manager and the skills library as the main screen opens them from its menus, the
// bell and the workspace.

import { type ReactNode, useEffect, useState } from 'react';
import { reportDialogOpen } from '../../core/usage';
import { lazyPart } from '../../core/ui';
import type { MemoryProject } from './MemoryManager';

// Both load when first opened.
const MemoryManager = lazyPart(() => import('./MemoryManager').then((m) => m.MemoryManager));
const SkillsLibrary = lazyPart(() => import('../skills/SkillsLibrary').then((m) => m.SkillsLibrary));

export const SKILLS_CHANGED_EVENT = 'korvi:skills-changed';

export function useMemorySkills({ projects, projectId }: { projects: MemoryProject[]; projectId: string | null }) {
  const [open, setOpen] = useState<'memory' | 'skills' | null>(null);
  // The project a menu asked about, else the one of the open chat.
  const [forProject, setForProject] = useState<string | null>(null);
  const close = () => setOpen(null);
  // A bug report started now names the open dialog as the screen.
  useEffect(() => {
    reportDialogOpen('memory', open === 'memory');
    reportDialogOpen('skills', open === 'skills');
  }, [open]);
  const dialogs: ReactNode =
    open === 'memory' ? (
      <MemoryManager projects={projects} initialProjectId={forProject ?? projectId} onClose={close} />
    ) : open === 'skills' ? (
      <SkillsLibrary onClose={close} onChanged={() => window.dispatchEvent(new CustomEvent(SKILLS_CHANGED_EVENT))} />
    ) : null;
  return {
    openMemory: () => {
      setForProject(null);
      setOpen('memory');
    },
    /** Opens the memory manager at one project's notes and files. */
    openMemoryFor: (id: string | null) => {
      setForProject(id);
      setOpen('memory');
    },
    openSkills: () => setOpen('skills'),
    dialogs,
  };
}
