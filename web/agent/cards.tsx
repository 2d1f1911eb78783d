// The chat cards agent work leaves, by type; the app registers them with the conversation's card
// switch.

import type { Card } from '../core/helpers';
import { FileCard, FilesCard } from './files/FileCard';
import { FileSetCard } from './files/FileSetCard';
import type { FileRecord } from './tasks/progressPoller';
import { TaskFailedCard, TaskProgressCard } from './tasks/TaskCards';
import { MidiCard } from './studios/MidiCard';
import { VideoResultCard } from './studios/VideoCards';
import './studios/studios.css';

export const AGENT_CARD_TYPES = ['file', 'files', 'task_failed', 'task_progress', 'file_set', 'midi_result', 'video_result'] as const;

export function AgentCard({ card, onReloadMessages, onMakeAnother }: { card: Card; onReloadMessages?: () => void; onMakeAnother?: (title: string) => void }) {
  switch (card.type) {
    case 'file':
      return <FileCard card={card as FileRecord} />;
    case 'files':
      return <FilesCard card={card} />;
    case 'task_failed':
      return <TaskFailedCard card={card} />;
    case 'task_progress':
      return <TaskProgressCard card={card} onReloadMessages={onReloadMessages} />;
    case 'file_set':
      return <FileSetCard card={card} />;
    case 'midi_result':
      return <MidiCard card={card} />;
    case 'video_result':
      return <VideoResultCard card={card} onMakeAnother={onMakeAnother} />;
    default:
      return null;
  }
}
