import { LoaderCircle } from 'lucide-react';
import { progressLineText, type TaskLike } from './rules';
import './tasks.css';

/** One running task of the open chat, as a line above the composer. */
export function TaskProgressLine({ task, now }: { task: TaskLike; now: number }) {
  return (
    <p className="task-progress-line" role="status" data-testid="task-progress-line">
      <LoaderCircle size={13} className="spin" aria-hidden="true" /> {progressLineText(task, now)}
    </p>
  );
}
