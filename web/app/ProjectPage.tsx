// A project's own page: its chats, and the ways into its files, memory, connections and skills,
// each of which opens the dialog the project's menu opens.

import { useEffect, useState } from 'react';
import { errorText } from '../core/api';
import { api } from '../core/apiTable';
import { Button, Dialog, ListSkeleton } from '../core/ui';
import type { PlaceItem } from '../conversation/chrome/menus';
import { chatTitle } from '../conversation/sidebar/groups';

export const PROJECT_PAGE_TEXT = {
  eyebrow: 'Project',
  chats: 'Chats',
  loadingChats: "Loading this project's chats",
  noChats: (name: string) => `No chats in ${name} yet.`,
  chatsFailed: "This project's chats couldn't be loaded.",
  tryAgain: 'Try again',
  filesAndMemory: 'Files and memory',
  files: 'Files',
  memory: 'What Korvi remembers',
  connections: 'Connections',
  google: 'Google account',
  sites: 'Websites, stores & home',
  skills: 'Skills',
  projectSkills: 'Skills in this project',
  close: 'Close',
};
const T = PROJECT_PAGE_TEXT;

export interface PageProject {
  id: string;
  name?: string;
}

interface ChatEntry {
  id: string;
  title?: unknown;
}

export interface ProjectPageProps {
  project: PageProject;
  onClose(): void;
  onOpenChat(conversationId: string): void;
  /** Opens one of the project's dialogs, as its menu does. */
  onOpen(item: Exclude<PlaceItem, 'page'>): void;
}

export function ProjectPage({ project, onClose, onOpenChat, onOpen }: ProjectPageProps) {
  const [chats, setChats] = useState<ChatEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setChats(null);
    setError(null);
    api.conversations(project.id).then(
      (list: unknown) => live && setChats(Array.isArray(list) ? (list as ChatEntry[]).filter((c) => c && typeof c.id === 'string') : []),
      (err: unknown) => live && setError(errorText(err, T.chatsFailed)),
    );
    return () => {
      live = false;
    };
  }, [project.id, attempt]);
  const name = project.name ?? '';
  const item = (which: Exclude<PlaceItem, 'page'>, label: string) => (
    <Button small onClick={() => onOpen(which)}>
      {label}
    </Button>
  );
  return (
    <Dialog title={name} eyebrow={T.eyebrow} onClose={onClose} closeLabel={T.close} testId="project-page" className="project-page">
      <section aria-label={T.chats}>
        <h3>{T.chats}</h3>
        {error !== null ? (
          <p role="alert">
            {error}{' '}
            <Button small variant="quiet" onClick={() => setAttempt((n) => n + 1)}>
              {T.tryAgain}
            </Button>
          </p>
        ) : chats === null ? (
          <ListSkeleton rows={3} label={T.loadingChats} />
        ) : chats.length === 0 ? (
          <p className="muted">{T.noChats(name)}</p>
        ) : (
          <ul className="project-page-chats">
            {chats.map((c) => (
              <li key={c.id}>
                <Button variant="quiet" onClick={() => onOpenChat(c.id)}>
                  {chatTitle(c.title)}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section aria-label={T.filesAndMemory}>
        <h3>{T.filesAndMemory}</h3>
        <div className="project-page-row">
          {item('files', T.files)}
          {item('memory', T.memory)}
        </div>
      </section>
      <section aria-label={T.connections}>
        <h3>{T.connections}</h3>
        <div className="project-page-row">
          {item('google', T.google)}
          {item('sites', T.sites)}
        </div>
      </section>
      <section aria-label={T.skills}>
        <h3>{T.skills}</h3>
        <div className="project-page-row">{item('skills', T.projectSkills)}</div>
      </section>
    </Dialog>
  );
}
