// Work, tasks and approvals; notifications, day brief and mail; files, studios and cloud work.

import { taskShot } from '../api';
import { type Fields, type Id, del, flag, get, p, patch, post, put, q, send } from './wire';

export const workOps = {
  dashboard: (projectId?: Id | null) => get(`/v1/dashboard${q({}, { project_id: projectId })}`),
  tasks: (limit: number = 50, projectId?: Id | null) => get(`/v1/tasks${q({ limit }, { project_id: projectId })}`),
  createTask: (record: Fields) => post('/v1/tasks', record),
  taskDetail: (task: Id) => get(p`/v1/tasks/${task}/detail`),
  taskLive: (task: Id) => get(p`/v1/tasks/${task}/live`),
  events: (task: Id) => get(p`/v1/tasks/${task}/events`),
  artifacts: (task: Id) => get(p`/v1/tasks/${task}/artifacts`),
  // Commas stay literal between the encoded ids.
  taskProgress: (ids: Id[]) => get(`/v1/tasks/progress?ids=${ids.map((id) => encodeURIComponent(String(id))).join(',')}`),
  stopAgentRun: (task: Id) => post(p`/v1/tasks/${task}/stop`),
  cancelTask: (task: Id) => post(p`/v1/tasks/${task}/stop`),
  retryTask: (task: Id) => post(p`/v1/tasks/${task}/retry`),
  deleteTask: (task: Id, stop?: boolean) => del(`${p`/v1/tasks/${task}`}${q({}, { stop: flag(stop) })}`),
  bulkDeleteTasks: (ids: Id[], stop: boolean = false) => post('/v1/tasks/bulk-delete', { ids, stop }),
  taskShot,
  zipFileSet: (set: Id) => post(p`/v1/file-sets/${set}/zip`),
  startAnalystScan: (record: Fields) => post('/v1/analyst-scans', record),
  approvalState: (approval: Id) => get(p`/v1/approvals/${approval}/state`),
  decideApproval: (approval: Id, decision: string, note: string | null, always: boolean = false) =>
    post(p`/v1/approvals/${approval}/decide`, { decision, note, always }),
  schedules: () => get('/v1/schedules'),
  schedule: (schedule: Id) => get(p`/v1/schedules/${schedule}`),
  activateSchedule: (schedule: Id, record?: Fields) => post(p`/v1/schedules/${schedule}/activate`, record ?? {}),
  updateSchedule: (schedule: Id, record: Fields) => patch(p`/v1/schedules/${schedule}`, record),
  deleteSchedule: (schedule: Id) => del(p`/v1/schedules/${schedule}`),
  runSchedule: (schedule: Id) => post(p`/v1/schedules/${schedule}/run`),
  scheduleRuns: (schedule: Id) => get(p`/v1/schedules/${schedule}/runs`),
};

export const noticeOps = {
  notifications: (unread?: boolean) => get(`/v1/notifications${q({}, { unread: flag(unread) })}`),
  // No ids means all of them.
  readNotifications: (ids?: Id[] | null) => post('/v1/notifications/read', { ids: ids ?? null }),
  clearNotifications: (ids?: Id[] | null) => post('/v1/notifications/clear', { ids: ids ?? null }),
  lifeBriefPending: () => get('/v1/life/brief/pending'),
  lifeBriefAsk: (conversationId: Id) => post('/v1/life/brief/ask', { conversation_id: conversationId }),
  lifeBrief: () => get('/v1/life/brief'),
  saveLifeBrief: (changes: unknown) => put('/v1/life/brief', { changes }),
  lifeRunActions: (action: Id, conversationId: Id, selected: unknown) =>
    post(p`/v1/life/actions/${action}/run`, { conversation_id: conversationId, selected }),
  lifeClearList: (list: Id) => del(p`/v1/life/lists/${list}`),
  mailPending: () => get('/v1/mail/pending'),
  mailAsk: (announcement: Id, conversationId: Id) =>
    post(p`/v1/mail/announcements/${announcement}/ask`, { conversation_id: conversationId }),
  mailAnswer: (announcement: Id, conversationId: Id, answer: string, text: string = '') =>
    post(p`/v1/mail/announcements/${announcement}/answer`, { conversation_id: conversationId, answer, text }),
  mailSettings: () => get('/v1/mail/settings'),
  saveMailSettings: (changes: unknown) => put('/v1/mail/settings', { changes }),
};

const withBody = (method: string) => !['GET', 'DELETE'].includes(method.toUpperCase());

export const studioOps = {
  allFiles: (projectId?: Id | null, origin?: string | null) =>
    get(`/v1/files${q({}, { project_id: projectId, origin })}`),
  deleteFile: (kind: Id, file: Id) => del(p`/v1/files/${kind}/${file}`),
  moveFile: (kind: Id, file: Id, projectId: Id | null) => post(p`/v1/files/${kind}/${file}/move`, { project_id: projectId }),
  viewFile: (kind: Id, file: Id) => get(p`/v1/viewer/${kind}/${file}`),
  openFile: (kind: Id, file: Id, reveal: boolean = false) => post(p`/v1/viewer/${kind}/${file}/open`, { reveal }),
  saveFile: (kind: Id, file: Id) => post(p`/v1/viewer/${kind}/${file}/save`),
  revealFiles: (kind: Id, ids: Id[]) => post(p`/v1/viewer/${kind}/reveal`, { ids }),
  startImages: (messageId: Id, cardIndex: number) => post('/v1/images/start', { message_id: messageId, card_index: cardIndex }),
  imageFollowUp: (messageId: Id, cardIndex: number, action: string, fileId: Id | null, confirm: boolean) =>
    post('/v1/images/follow-up', { message_id: messageId, card_index: cardIndex, action, file_id: fileId, confirm }),
  startVideo: (messageId: Id, index: number, likenessOk?: boolean) =>
    post('/v1/videos/start', { message_id: messageId, index, ...(likenessOk ? { likeness_ok: true } : {}) }),
  videoStage: (video: Id) => get(p`/v1/videos/${video}/stage`),
  cancelVideo: (video: Id) => post(p`/v1/videos/${video}/cancel`),
  videoStatus: () => get('/v1/video/status'),
  setKlingKeys: (accessKey: string, secretKey: string) =>
    put('/v1/video/kling', { access_key: accessKey, secret_key: secretKey }),
  // The films studio builds its own sub-paths under the prefix.
  cloudFilms: (method: string, subPath: string, body?: unknown) =>
    send(method, `/v1/cloud-films${subPath}`, withBody(method) ? body : undefined),
  codingStart: (messageId: Id, cardIndex: number, budgetUsd: number) =>
    post('/v1/coding/start', { message_id: messageId, card_index: cardIndex, budget_usd: budgetUsd }),
  codingAction: (session: Id, action: string) => post(p`/v1/coding/${session}/${action}`),
  codingHosting: (session: Id) => get(p`/v1/coding/${session}/hosting`),
  codingHostingPublish: (session: Id, name: string) => post(p`/v1/coding/${session}/hosting/publish`, { name }),
  codingKeepWorking: (session: Id, instruction: string) => post(p`/v1/coding/${session}/keep-working`, { instruction }),
  codingPreviewCheck: (url: string) => get(`/v1/coding/preview-check${q({ url })}`),
  hostingCheckName: (name: string) => get(`/v1/hosting/sites/check-name${q({ name })}`),
  cloudTaskMessage: (conversation: Id, text: string) => post(p`/v1/cloud-task-message/${conversation}`, { text }),
  cloudActivity: (subPath: string) => get(`/v1/cloud-activity/${subPath}`),
  cloudActivityStop: (path: string) => post('/v1/cloud-activity-stop', { path }),
  syncNow: () => post('/v1/sync/now'),
  syncChoice: (choice: string) => post('/v1/sync/choice', { choice }),
  syncRetry: () => post('/v1/sync/retry'),
  syncStatus: () => get('/v1/sync/status'),
};
