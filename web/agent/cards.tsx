// The chat cards agent work leaves, by type; the app registers them with the conversation's card
// switch.

import type { Card } from '../core/helpers';
import { FileCard, FilesCard } from './files/FileCard';
import { FileSetCard } from './files/FileSetCard';
import type { FileRecord } from './tasks/progressPoller';
import { TaskFailedCard, TaskProgressCard } from './tasks/TaskCards';
import { MidiCard } from './studios/MidiCard';
import { VideoResultCard } from './studios/VideoCards';
import { ImageEstimateCard, ImageResultCard, ImageStartedCard } from './studios/ImageCards';
import { VideoEstimateCard } from './studios/VideoEstimateCards';
import { MixCheckCard } from './studios/MixCheckCard';
import './studios/studios.css';

export const AGENT_CARD_TYPES = [
  'file',
  'files',
  'task_failed',
  'task_progress',
  'file_set',
  'midi_result',
  'video_result',
  'image_estimate',
  'image_started',
  'image_result',
  'video_estimate',
  'mix_check',
] as const;

export interface AgentCardProps {
  card: Card;
  /** The message holding the card and its place there, for cards that start work. */
  messageId?: string;
  index?: number;
  onReloadMessages?: () => void;
  onMakeAnother?: (title: string) => void;
  onEditImage?: (fileId: string) => void;
}

export function AgentCard({ card, messageId = '', index = 0, onReloadMessages, onMakeAnother, onEditImage }: AgentCardProps) {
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
    case 'image_estimate':
      return <ImageEstimateCard card={card} messageId={messageId} index={index} onStarted={onReloadMessages} />;
    case 'image_started':
      return <ImageStartedCard card={card} />;
    case 'image_result':
      return <ImageResultCard card={card} messageId={messageId} index={index} onEdit={onEditImage} onStarted={onReloadMessages} />;
    case 'video_estimate':
      return <VideoEstimateCard card={card} messageId={messageId} index={index} onChanged={onReloadMessages} />;
    case 'mix_check':
      return <MixCheckCard card={card} />;
    default:
      return null;
  }
}
