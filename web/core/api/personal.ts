// Memory, skills, permissions, Apple apps and the activity log.

import { type Fields, type Id, del, flag, formOf, get, p, patch, post, put, q, sendForm } from './wire';

export interface ActivityFilter {
  connector?: string | null;
  changes_only?: boolean;
  since?: string | number | null;
  until?: string | number | null;
}

/** The activity query always follows a "?", even when the filter is empty. */
function activityQuery(f: ActivityFilter = {}): string {
  const query = q({}, { connector: f.connector, changes_only: flag(f.changes_only), since: f.since, until: f.until });
  return query || '?';
}

/** One `files` field per file, named by its path relative to the folder the user picked. */
export interface SkillFile {
  file: Blob;
  path: string;
}

export const personalOps = {
  profile: () => get('/v1/memory/profile'),
  addProfileFact: (content: string) => post('/v1/memory/profile', { content }),
  editMemory: (memory: Id, content: string) => patch(p`/v1/memories/${memory}`, { content }),
  deleteMemory: (memory: Id) => del(p`/v1/memories/${memory}`),
  memories: (projectId?: Id | null) => get(`/v1/memories${q({}, { project_id: projectId })}`),
  decideMemory: (memory: Id, decision: string, extra: Fields = {}) =>
    post(p`/v1/memories/${memory}/decide`, { decision, ...extra }),
  memoryCandidates: () => get('/v1/memory/candidates'),
  memoryImportPrompt: () => get('/v1/memory/import/prompt'),
  memoryImportPropose: (text: string) => post('/v1/memory/import/propose', { text }),
  memoryImportSave: (text: string, keep: unknown) => post('/v1/memory/import/save', { text, keep }),
  deleteWorkLog: (log: Id) => del(p`/v1/work-logs/${log}`),
  skills: () => get('/v1/skills'),
  createSkill: (record: Fields) => post('/v1/skills', record),
  importSkill: (files: SkillFile[]) =>
    sendForm('POST', '/v1/skills/import', formOf(...files.map((f): [string, Blob, string] => ['files', f.file, f.path]))),
  duplicateSkill: (skill: Id) => post(p`/v1/skills/${skill}/duplicate`),
  editSkill: (skill: Id, record: Fields) => patch(p`/v1/skills/${skill}`, record),
  skillVersions: (skill: Id) => get(p`/v1/skills/${skill}/versions`),
  rollbackSkill: (skill: Id, version: Id) => post(p`/v1/skills/${skill}/rollback`, { version }),
  decideSkill: (skill: Id, decision: string, extra: Fields = {}) => post(p`/v1/skills/${skill}/decide`, { decision, ...extra }),
  deleteSkill: (skill: Id) => del(p`/v1/skills/${skill}`),
  exportSkill: (skill: Id) => post(p`/v1/skills/${skill}/export`),
  skillPacks: (projectId?: Id | null) => get(`/v1/skill-packs${q({}, { project_id: projectId })}`),
  turnOnPack: (pack: Id) => post(p`/v1/official-skills/packs/${pack}/on`),
  resetSkillsToStarter: () => post('/v1/official-skills/reset-starter'),
  computerGrants: () => get('/v1/computer/grants'),
  removeComputerGrant: (grant: Id) => del(p`/v1/computer/grants/${grant}`),
  openMacPane: (pane: string) => post('/v1/computer/permissions/open', { pane }),
  retryAfterPermission: (taskId: Id) => post('/v1/computer/permissions/retry', { task_id: taskId }),
  appleApps: () => get('/v1/apple/apps'),
  appleSwitch: (app: Id, on: boolean) => put(p`/v1/apple/apps/${app}`, { on }),
  appleMessagesReading: (on: boolean) => put('/v1/apple/messages/reading', { on }),
  appleOptions: (changes: unknown) => put('/v1/apple/options', { changes }),
  setReminderCalendar: (choice: unknown) => put('/v1/apple/reminder-calendar', { choice }),
  activity: (filter?: ActivityFilter) => get(`/v1/activity${activityQuery(filter)}`),
  activityExport: (filter?: ActivityFilter) => post(`/v1/activity/export${activityQuery(filter)}`),
  activityDays: (days: number) => put('/v1/activity/days', { days }),
};
