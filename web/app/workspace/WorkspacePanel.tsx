// The workspace panel at the right of the chat: its head with pin and close, then what it stacks
// (the file being viewed, task details, the live cards) above its Memory, Skills and Files sections.

import { Pin, PinOff, X } from 'lucide-react';
import type { ReactNode } from 'react';
import type { BusyItem, BusyTask } from './busy';
import { LiveControlCard, LiveOutputCard } from './LiveCards';
import { FilesSection, type FilesSectionProps } from './FilesSection';
import { HintsLine } from './HintsLine';
import { MemorySection, SkillsSection, type MemorySectionProps } from './Sections';
import { type CardsMessage, ImagesSection, VideosSection } from './MediaSections';
import './workspace.css';

export interface WorkspacePanelProps {
  expanded: boolean;
  drawer: boolean;
  pinned: boolean;
  onPin(pinned: boolean): void;
  onClose(): void;
  /** The cloud view (a run's picture or background jobs), when shown. */
  cloud?: ReactNode;
  /** The file viewer, when a file is open. */
  viewer: ReactNode;
  /** What a pack asked to show here, under its title. */
  pack?: { node: ReactNode; title: string } | null;
  /** Task details, when asked for. */
  taskDetail?: ReactNode;
  /** The review team's card while a review runs. */
  reviewing?: ReactNode;
  /** The coding session shown, when there is one. */
  coding?: ReactNode;
  /** Korvi's browser in this chat: the cloud browser tabs, or the local browser card. */
  browser?: ReactNode;
  control: { task: BusyTask; onStop(): void; stopping: boolean } | null;
  busy: BusyItem | null;
  tasks: readonly BusyTask[];
  memory: MemorySectionProps;
  files: Omit<FilesSectionProps, 'projectId' | 'privateChat' | 'refreshKey'>;
  /** The home card, when a home is connected or asked for. */
  home?: ReactNode;
  /** The open chat's messages, for its images and videos. */
  messages?: readonly CardsMessage[];
  onOpenSkillsLibrary?(): void;
  onChooseSkills?(): void;
}

export function panelTitle(p: { cloud: boolean; viewer: boolean; pack: string | null; expanded: boolean; busy: BusyItem | null }): string {
  if (p.cloud) return 'Workspace';
  if (p.busy?.kind === 'coding') return 'Coding';
  if (p.expanded && p.busy) return 'Live output';
  if (p.viewer) return 'Preview';
  if (p.pack !== null) return p.pack;
  return 'Workspace';
}

export function WorkspacePanel(props: WorkspacePanelProps) {
  const { expanded, pinned, busy, memory } = props;
  const title = panelTitle({ cloud: !!props.cloud, viewer: !!props.viewer, pack: props.pack?.title ?? null, expanded, busy });
  const liveOutput = expanded && busy !== null && busy.kind !== 'coding';
  return (
    <aside
      className={props.drawer ? 'workspace-panel drawer' : 'workspace-panel'}
      aria-label="Workspace"
      data-testid="workspace-panel"
    >
      <header className="ws-head">
        <h2>{title}</h2>
        <button
          type="button"
          className="icon-btn"
          title={pinned ? 'Unpin (shrink back when idle)' : 'Pin open, full size'}
          aria-label={pinned ? 'Unpin workspace' : 'Pin workspace open'}
          aria-pressed={pinned}
          onClick={() => props.onPin(!pinned)}
        >
          {pinned ? <PinOff size={15} aria-hidden="true" /> : <Pin size={15} aria-hidden="true" />}
        </button>
        <button type="button" className="icon-btn" title="Close workspace" aria-label="Close workspace" onClick={props.onClose}>
          <X size={15} aria-hidden="true" />
        </button>
      </header>
      <div className="ws-body">
        {!props.viewer && !props.taskDetail && !props.cloud && !props.pack && !props.coding && !props.browser && <HintsLine />}
        {props.cloud}
        {props.viewer}
        {props.pack?.node}
        {props.taskDetail}
        {props.coding}
        {props.browser}
        {props.reviewing}
        {props.control && <LiveControlCard {...props.control} />}
        {liveOutput && <LiveOutputCard busy={busy} tasks={props.tasks} files={props.files.files} />}
        <ImagesSection messages={props.messages ?? []} />
        <VideosSection messages={props.messages ?? []} />
        {props.home}
        <MemorySection {...memory} />
        <SkillsSection
          projectId={memory.projectId}
          refreshKey={memory.refreshKey}
          onOpenLibrary={props.onOpenSkillsLibrary}
          onChooseSkills={props.onChooseSkills}
        />
        <FilesSection {...props.files} projectId={memory.projectId} privateChat={memory.privateChat} refreshKey={memory.refreshKey} />
      </div>
    </aside>
  );
}
