// The project dialogs as the main screen opens them: from a project's menu in the sidebar, from
// Everyday chats' menu, and the skills one from the workspace panel too.

import { useCallback, useState } from 'react';
import { ProjectConnectionsDialog } from './ProjectConnectionsDialog';
import { ProjectGoogleDialog } from './ProjectGoogleDialog';
import { ProjectSkillsDialog } from './ProjectSkillsDialog';

/** A project as the dialogs need it. */
interface Project {
  id: string;
  name?: string;
  is_general?: boolean;
}
/** An item of a place's menu; the dialogs answer three of them. */
type PlaceItem = string;

type ProjectDialogKind = 'skills' | 'google' | 'sites';
const KINDS: readonly string[] = ['skills', 'google', 'sites'] satisfies ProjectDialogKind[];
const EVERYDAY = 'Everyday chats';

export function useProjectDialogs({
  projects,
  openSkillsLibrary,
  shorten,
}: {
  projects: readonly Project[];
  openSkillsLibrary: () => void;
  /** How the skills library shortens a description to one line. */
  shorten?: (description: string) => string;
}) {
  const [open, setOpen] = useState<{ kind: ProjectDialogKind; id: string; name: string } | null>(null);

  /** Opens the dialog for a project (Everyday chats when none); false when it is not one of these. */
  const openFor = useCallback(
    (project: Project | null, item: PlaceItem): boolean => {
      if (!KINDS.includes(item)) return false;
      const target = project && !project.is_general ? project : projects.find((p) => p.is_general);
      if (!target) return false;
      setOpen({ kind: item as ProjectDialogKind, id: target.id, name: target.is_general ? EVERYDAY : (target.name ?? '') });
      return true;
    },
    [projects],
  );
  const openById = useCallback(
    (id: string | null, item: PlaceItem) => openFor(projects.find((p) => p.id === id) ?? null, item),
    [projects, openFor],
  );

  const close = () => setOpen(null);
  const props = open && { projectId: open.id, projectName: open.name, onClose: close };
  const key = open ? `${open.kind}:${open.id}` : '';
  const dialog =
    props &&
    (open.kind === 'skills' ? (
      <ProjectSkillsDialog
        key={key}
        {...props}
        shorten={shorten}
        onOpenGlobal={() => {
          close();
          openSkillsLibrary();
        }}
      />
    ) : open.kind === 'google' ? (
      <ProjectGoogleDialog key={key} {...props} />
    ) : (
      <ProjectConnectionsDialog key={key} {...props} />
    ));
  return { openFor, openById, isOpen: open !== null, dialog };
}
