// Conversations and messages, voice and models, projects.

import { uploadWithProgress } from '../api';
import { type Fields, type Id, del, flag, formOf, get, p, patch, post, put, q } from './wire';

type Progress = (fraction: number) => void;

export const conversationOps = {
  conversations: (projectId?: Id | null) => get(`/v1/conversations${q({}, { project_id: projectId })}`),
  archivedConversations: () => get(`/v1/conversations${q({ archived: 'only' })}`),
  getConversation: (c: Id) => get(p`/v1/conversations/${c}`),
  createConversation: (record: Fields) => post('/v1/conversations', record),
  renameConversation: (c: Id, title: string) => patch(p`/v1/conversations/${c}`, { title }),
  moveConversation: (c: Id, projectId: Id | null) => patch(p`/v1/conversations/${c}`, { project_id: projectId }),
  setConversationMode: (c: Id, agentMode: unknown) => patch(p`/v1/conversations/${c}`, { agent_mode: agentMode }),
  archiveConversation: (c: Id, archived: boolean) => patch(p`/v1/conversations/${c}`, { archived }),
  bulkArchiveConversations: (ids: Id[], archived: boolean) => post('/v1/conversations/bulk-archive', { ids, archived }),
  deleteConversation: (c: Id) => del(p`/v1/conversations/${c}`),
  bulkDeleteConversations: (ids: Id[]) => post('/v1/conversations/bulk-delete', { ids }),
  branchConversation: (c: Id, messageId: Id) => post(p`/v1/conversations/${c}/branch`, { message_id: messageId }),
  conversationContext: (c: Id) => get(p`/v1/conversations/${c}/context`),
  compactConversation: (c: Id) => post(p`/v1/conversations/${c}/compact`),
  messages: (c: Id) => get(p`/v1/conversations/${c}/messages`),
  interject: (c: Id, text: string, kind: string = 'auto', turnId?: string) =>
    post(p`/v1/conversations/${c}/interject`, { text, kind, ...(turnId ? { turn_id: turnId } : {}) }),
  searchChats: (text: string, projectId?: Id | null, signal?: AbortSignal) =>
    get(`/v1/conversations/search${q({ q: text }, { project_id: projectId })}`, signal),
  files: (c: Id) => get(p`/v1/conversations/${c}/files`),
  uploadFile: (c: Id, file: Blob, onProgress?: Progress) =>
    uploadWithProgress(p`/v1/conversations/${c}/files`, formOf(['file', file]), onProgress),
  fileSearch: (c: Id, query: string) => get(`${p`/v1/conversations/${c}/files/search`}${q({ query })}`),
  plusMenu: (record: Record<string, unknown> = {}) => get(`/v1/plus${q({}, record)}`),
  setPlus: (c: Id, record: Fields) => put(p`/v1/conversations/${c}/plus`, record),
  answerSkillSuggestion: (c: Id, record: Fields) => post(p`/v1/conversations/${c}/skill-suggestion`, record),
  decideCard: (message: Id, index: number, decision: string) =>
    post(p`/v1/messages/${message}/cards/${index}/${decision}`),
  undoMemory: (memory: Id, messageId: Id) => post(`${p`/v1/memories/${memory}/undo`}${q({ message_id: messageId })}`),
  importSharedChat: (token: string) => post('/v1/chat-imports/import', { token }),
  shareChatCheck: (c: Id) => post(p`/v1/conversations/${c}/share-chat-check`),
  shareChat: (c: Id, record: Fields) => post(p`/v1/conversations/${c}/share-chat`, record),
  shareChatUpdateCheck: (share: Id) => post(p`/v1/share-chats/${share}/update-check`),
  shareChatUpdate: (share: Id, confirmed: boolean) => post(p`/v1/share-chats/${share}/update`, { confirmed }),
  stopSharingChat: (share: Id) => del(p`/v1/share-chats/${share}`),
  ratingState: (conversationId: Id) => get(`/v1/ratings/state${q({ conversation_id: conversationId })}`),
  ratingShown: (conversationId: Id) => post('/v1/ratings/shown', { conversation_id: conversationId }),
  ratingDismiss: (conversationId: Id) => post('/v1/ratings/dismiss', { conversation_id: conversationId }),
  ratingSend: (conversationId: Id, rating: unknown, reasons: unknown, comment: string) =>
    post('/v1/ratings', { conversation_id: conversationId, rating, reasons, comment }),
};

export const voiceOps = {
  voiceSession: (action: 'start' | 'end') => post('/v1/voice/session', { action }),
  voiceSpeechHeard: () => post('/v1/voice/speech-heard'),
  voiceWakeState: () => get('/v1/voice/wake-state'),
  voiceHere: () => post('/v1/voice/here'),
  voiceEngines: () => get('/v1/voice/engines'),
  voiceFinish: () => get('/v1/voice/finish'),
  setVoiceFinish: (record: Fields) => put('/v1/voice/finish', record),
  sttStatus: () => get('/v1/stt/status'),
  providers: () => get('/v1/providers'),
  cloudModels: () => get('/v1/cloud-models'),
  modelOptions: (provider: Id) => get(p`/v1/providers/${provider}/models`),
  setModelChoice: (provider: Id, choice: unknown) => put(p`/v1/providers/${provider}/model`, { choice }),
  modelCheck: (refresh?: boolean) => get(`/v1/models/check${q({}, { refresh: flag(refresh) })}`),
};

export const projectOps = {
  projects: () => get('/v1/projects'),
  createProject: (record: Fields) => post('/v1/projects', record),
  deleteProject: (project: Id) => del(p`/v1/projects/${project}`),
  projectSkills: (project: Id) => get(p`/v1/projects/${project}/skills`),
  setProjectSkill: (project: Id, skill: Id, ticked: boolean) => put(p`/v1/projects/${project}/skills/${skill}`, { ticked }),
  setProjectPack: (project: Id, pack: Id, on: boolean) => put(p`/v1/projects/${project}/packs/${pack}`, { on }),
  projectMemory: (project: Id) => get(p`/v1/projects/${project}/memory`),
  addProjectNote: (project: Id, content: string) => post(p`/v1/projects/${project}/notes`, { content }),
  uploadProjectFile: (project: Id, file: Blob, caption: string = '', onProgress?: Progress) =>
    uploadWithProgress(p`/v1/projects/${project}/files`, formOf(['file', file], ['caption', caption]), onProgress),
  updateProjectFile: (project: Id, file: Id, record: Fields) => patch(p`/v1/projects/${project}/files/${file}`, record),
  deleteProjectFile: (project: Id, file: Id) => del(p`/v1/projects/${project}/files/${file}`),
  projectGoogle: (project: Id) => get(p`/v1/projects/${project}/google`),
  setProjectGoogle: (project: Id, record: Fields) => put(p`/v1/projects/${project}/google`, record),
  projectAccounts: (project: Id) => get(p`/v1/projects/${project}/accounts`),
  setProjectAccount: (project: Id, kind: string, ref: unknown, label: string) =>
    put(p`/v1/projects/${project}/accounts`, { kind, ref, label }),
  projectConnectors: (project: Id) => get(p`/v1/projects/${project}/connectors`),
  setProjectConnectors: (project: Id, connectors: unknown) => put(p`/v1/projects/${project}/connectors`, { connectors }),
  projectHome: (project: Id) => get(p`/v1/projects/${project}/home`),
  setProjectHome: (project: Id, enabled: boolean) => put(p`/v1/projects/${project}/home`, { enabled }),
  projectSites: (project: Id) => get(p`/v1/projects/${project}/sites`),
  setProjectSite: (project: Id, platform: string, siteRef: unknown, label: string) =>
    put(p`/v1/projects/${project}/sites`, { platform, site_ref: siteRef, label }),
};
