// Recent tasks under the chats: top-level tasks only, six unless all are asked for, each with its
// status dot and actions; selection for deleting several at once.

import { useState } from 'react';
import { Bot, Code2, FileText, Image as ImageIcon, MonitorSmartphone, Radar, SquareCheck } from 'lucide-react';
import { isTaskRunning, taskStatusLine } from '../taskTexts';
import { SectionHead, SelectBar, useSelection } from './Selection';
import type { Task } from '../types';

export const TASKS_SHOWN = 6;

const ICONS: Record<string, typeof Bot> = {
  computer_control: MonitorSmartphone,
  document: FileText,
  code_execution: Code2,
  image: ImageIcon,
  agent_run: Bot,
  analyst_scan: Radar,
};

export interface TaskListProps {
  tasks: Task[];
  total: number;
  /** Fetches up to 200 tasks of the active project. */
  fetchAll(): Promise<Task[]>;
  onOpen(task: Task): void;
  onDelete(tasks: Task[]): void;
}

const taskKind = (t: Task) => String(t.task_kind ?? t.kind ?? '');

export function TaskList({ tasks, total, fetchAll, onOpen, onDelete }: TaskListProps) {
  const [all, setAll] = useState<Task[] | null>(null);
  const selection = useSelection();
  const { selecting, selected, setSelected, toggle } = selection;
  const source = (all ?? tasks).filter((t) => !t.parent_task_id);
  const shown = all ? source : source.slice(0, TASKS_SHOWN);
  const more = Math.max(total, source.length) > TASKS_SHOWN;
  const loadAll = async () => {
    const fetched = await fetchAll().catch(() => null);
    if (fetched) setAll(fetched);
    return fetched;
  };

  return (
    <section className="sidebar-section" aria-label="Tasks">
      <SectionHead title="Tasks" count={source.length} selection={selection} />
      <SelectBar
        total={source.length}
        selection={selection}
        onSelectAll={async () => {
          const list = more && !all ? ((await loadAll()) ?? source).filter((t) => !t.parent_task_id) : source;
          setSelected(list.map((t) => t.id));
        }}
      >
          <button
            type="button"
            className="link-btn danger"
            disabled={selected.length === 0}
            onClick={() => onDelete(source.filter((t) => selected.includes(t.id)))}
          >
            Delete {selected.length}
          </button>
      </SelectBar>
      {shown.length === 0 && <p className="sidebar-empty">Tasks Korvi runs will show here.</p>}
      {shown.map((t) => {
        const Icon = ICONS[taskKind(t)] ?? SquareCheck;
        const status = String(t.status ?? '');
        return (
          <div key={t.id} className="task-row" data-testid="task-row">
            {selecting && (
              <input className="kc-check" type="checkbox" aria-label={`Select ${String(t.title ?? '')}`} checked={selected.includes(t.id)} onChange={() => toggle(t.id)} />
            )}
            <Icon size={13} aria-hidden="true" />
            <span className="task-title">{String(t.title ?? '')}</span>
            <span className={`status-dot ${status}`} title={taskStatusLine(status)} aria-label={taskStatusLine(status)} />
            {!selecting && (
              <>
                <button type="button" className="link-btn" onClick={() => onOpen(t)}>
                  Details
                </button>
                {!isTaskRunning(status) && (
                  <button type="button" className="link-btn danger" onClick={() => onDelete([t])}>
                    Delete
                  </button>
                )}
              </>
            )}
          </div>
        );
      })}
      {more && (
        <button type="button" className="link-btn" onClick={() => (all ? setAll(null) : void loadAll())}>
          {all ? 'Show fewer tasks' : `Show all ${Math.max(total, source.length)} tasks`}
        </button>
      )}
    </section>
  );
}
