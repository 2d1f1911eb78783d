// What the agent feature offers the app to compose.

export { AgentCard, AGENT_CARD_TYPES } from './cards';
export { ActivityFeed, ActivityStepRow, ArtifactThumb, type ActivityFeedProps } from './activity/ActivityFeed';
export { WorkingStrip, JobsList } from './activity/Working';
export { CloudActivityForMessage, CloudWorkingDock, CloudActivityPane, PANE_CLOSED, cloudThumb, type PaneState } from './activity/CloudActivity';
export { AgentRunSteps, CodingRunActivity, type CodingState } from './activity/RunViews';
export { useCloudActivity } from './activity/useCloudActivity';
export { placeRunsByMessage, codingEventsToSteps, researchStepsToSteps, agentStepsToSteps } from './activity/mappers';
export { explainCommand, stepTitle, looksTechnical } from './activity/plainSteps';
export { runTimerText, formatDuration } from './activity/timer';
export { useNow } from './activity/useNow';
export { NO_ACTIVITY, type ActivityStep, type ActivityRun, type BackgroundJob, type CloudActivity, type TaskEvent, type Artifact } from './activity/types';
export { FileCard, FilesCard } from './files/FileCard';
export { FileSetCard } from './files/FileSetCard';
export { FileViewer } from './files/FileViewer';
export { fileActions, fileKindLabel, fileSize, fileIcon, openInViewer, VIEW_FILE_EVENT, type ViewerRef } from './files/rules';
export { TaskFailedCard, TaskProgressCard, TASKS_CHANGED } from './tasks/TaskCards';
export { TaskProgressLine } from './tasks/TaskProgressLine';
export { TaskDetailsCard, type TaskDetail, type TaskDetailsCardProps } from './tasks/TaskDetailsCard';
export { taskProgressPoller } from './tasks/progressPoller';
export { markFileSetsShown, fileSetIds } from './tasks/shownFileSets';
export { isActiveTask, progressLineTasks } from './tasks/rules';
export { ScheduleList, type ScheduleListProps } from './schedules/ScheduleList';
export { ScheduleEditor, type ScheduleEditorProps } from './schedules/ScheduleEditor';
export { ScheduleCard, ScheduleChangeCard, SCHEDULES_CHANGED } from './schedules/ScheduleCards';
export { ruleText, lastRunLine, dollars, type Schedule } from './schedules/rules';
export { CodingView, type CodingTask } from './coding/CodingView';
export { CodingProposalCard, CodingResultCard } from './coding/CodingCards';
