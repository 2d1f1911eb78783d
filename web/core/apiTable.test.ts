import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAuthToken } from './api';
import { api } from './apiTable';
import { callOf, fakeFetch, json } from './fakeFetch.testkit';

// One row per operation: name, arguments, "METHOD url" on the wire, and the JSON body (absent when
// none is sent). A body of FORM is multipart form data; its fields are checked in the form rows.
type Row = [name: keyof typeof api, args: unknown[], wire: string, body?: unknown];
const FORM = Symbol('form');
const blob = new Blob(['x']);

const rows: Row[] = [
  // Session, app and settings
  ['health', [], 'GET /health'],
  ['authStatus', [], 'GET /v1/auth/status'],
  ['korviLoginInfo', [], 'GET /v1/auth/korvi/info'],
  ['korviLoginStart', ['google'], 'POST /v1/auth/korvi/start', { provider: 'google' }],
  ['korviLoginStart', [], 'POST /v1/auth/korvi/start', {}],
  ['korviLoginPoll', ['tk'], 'POST /v1/auth/korvi/poll', { ticket: 'tk' }],
  ['korviLoginConfirm', ['tk', true], 'POST /v1/auth/korvi/confirm', { ticket: 'tk', keep: true }],
  ['login', [{ email: 'a', password: 'b' }], 'POST /v1/auth/login', { email: 'a', password: 'b' }],
  ['logout', [], 'POST /v1/auth/logout'],
  ['me', [], 'GET /v1/auth/me'],
  ['updateProfile', [{ name: 'N' }], 'PATCH /v1/users/me', { name: 'N' }],
  ['context', [], 'GET /v1/context'],
  ['context', ['p 1'], 'GET /v1/context?project_id=p%201'],
  ['aiStatus', [], 'GET /v1/ai/status'],
  ['aiConsent', [], 'GET /v1/ai-consent'],
  ['aiConsentAccept', [3], 'POST /v1/ai-consent/accept', { version: 3 }],
  ['uiState', [], 'GET /v1/ui-state'],
  ['putUiState', [['a']], 'PUT /v1/ui-state', { collapsed: ['a'] }],
  ['putAppState', [{ open: 'c1' }], 'PUT /v1/app-state', { open: 'c1' }],
  ['tourContext', [], 'GET /v1/tour/context'],
  ['demo', [], 'POST /v1/demo/run'],
  ['oldAppCopies', [], 'GET /v1/app/old-copies'],
  ['trashOldApp', ['/Apps/K.app'], 'POST /v1/app/old-copies/trash', { path: '/Apps/K.app' }],
  ['appSettings', [], 'GET /v1/settings/app'],
  ['saveAppSettings', [true], 'PUT /v1/settings/app', { keep_in_menu_bar: true }],
  ['setDeveloperMode', [false], 'PUT /v1/settings/developer-mode', { on: false }],
  ['personalization', [], 'GET /v1/settings/personalization'],
  ['savePersonalization', [{ tone: 'warm' }], 'PUT /v1/settings/personalization', { tone: 'warm' }],
  ['setOwnKeys', [true], 'PUT /v1/settings/own-keys', { on: true }],
  ['setSecret', ['OPENAI KEY/1', 'v'], 'POST /v1/settings/secrets/OPENAI%20KEY%2F1', { value: 'v' }],
  ['clearSecret', ['k1'], 'DELETE /v1/settings/secrets/k1'],
  ['failoverStatus', [], 'GET /v1/failover/status'],
  ['speedReport', [], 'GET /v1/speed-report?text=true'],
  ['speedReport', [false], 'GET /v1/speed-report?text=false'],
  ['chat', [{ message: 'hi' }], 'POST /v1/chat', { message: 'hi' }],

  // Conversations and messages
  ['conversations', [], 'GET /v1/conversations'],
  ['conversations', ['p1'], 'GET /v1/conversations?project_id=p1'],
  ['archivedConversations', [], 'GET /v1/conversations?archived=only'],
  ['getConversation', ['c1'], 'GET /v1/conversations/c1'],
  ['createConversation', [{ project_id: null, title: 'T', private: true }], 'POST /v1/conversations', { project_id: null, title: 'T', private: true }],
  ['renameConversation', ['c1', 'T'], 'PATCH /v1/conversations/c1', { title: 'T' }],
  ['moveConversation', ['c1', null], 'PATCH /v1/conversations/c1', { project_id: null }],
  ['setConversationMode', ['c1', 'agent'], 'PATCH /v1/conversations/c1', { agent_mode: 'agent' }],
  ['archiveConversation', ['c1', true], 'PATCH /v1/conversations/c1', { archived: true }],
  ['bulkArchiveConversations', [['c1', 'c2'], false], 'POST /v1/conversations/bulk-archive', { ids: ['c1', 'c2'], archived: false }],
  ['deleteConversation', ['c1'], 'DELETE /v1/conversations/c1'],
  ['bulkDeleteConversations', [['c1']], 'POST /v1/conversations/bulk-delete', { ids: ['c1'] }],
  ['branchConversation', ['c1', 'm1'], 'POST /v1/conversations/c1/branch', { message_id: 'm1' }],
  ['conversationContext', ['c1'], 'GET /v1/conversations/c1/context'],
  ['compactConversation', ['c1'], 'POST /v1/conversations/c1/compact'],
  ['messages', ['c1'], 'GET /v1/conversations/c1/messages'],
  ['interject', ['c1', 'wait'], 'POST /v1/conversations/c1/interject', { text: 'wait', kind: 'auto' }],
  ['interject', ['c1', 'wait', 'stop', 'turn1'], 'POST /v1/conversations/c1/interject', { text: 'wait', kind: 'stop', turn_id: 'turn1' }],
  ['searchChats', ['a&b'], 'GET /v1/conversations/search?q=a%26b'],
  ['searchChats', ['x', 'p1'], 'GET /v1/conversations/search?q=x&project_id=p1'],
  ['files', ['c1'], 'GET /v1/conversations/c1/files'],
  ['uploadFile', ['c1', blob], 'POST /v1/conversations/c1/files', FORM],
  ['fileSearch', ['c1', 'q s'], 'GET /v1/conversations/c1/files/search?query=q%20s'],
  ['plusMenu', [{ conversation_id: 'c1', project_id: '', mode: null }], 'GET /v1/plus?conversation_id=c1'],
  ['plusMenu', [{ project_id: '', mode: undefined }], 'GET /v1/plus'],
  ['setPlus', ['c/1', { skills: [] }], 'PUT /v1/conversations/c%2F1/plus', { skills: [] }],
  ['answerSkillSuggestion', ['c1', { answer: 'yes' }], 'POST /v1/conversations/c1/skill-suggestion', { answer: 'yes' }],
  ['decideCard', ['m1', 2, 'approve'], 'POST /v1/messages/m1/cards/2/approve'],
  ['undoMemory', ['mem1', 'm1'], 'POST /v1/memories/mem1/undo?message_id=m1'],
  ['importSharedChat', ['tok_1'], 'POST /v1/chat-imports/import', { token: 'tok_1' }],
  ['shareChatCheck', ['c1'], 'POST /v1/conversations/c1/share-chat-check'],
  ['shareChat', ['c1', { files: true }], 'POST /v1/conversations/c1/share-chat', { files: true }],
  ['shareChatUpdateCheck', ['s1'], 'POST /v1/share-chats/s1/update-check'],
  ['shareChatUpdate', ['s1', true], 'POST /v1/share-chats/s1/update', { confirmed: true }],
  ['stopSharingChat', ['s1'], 'DELETE /v1/share-chats/s1'],
  ['ratingState', ['c1'], 'GET /v1/ratings/state?conversation_id=c1'],
  ['ratingShown', ['c1'], 'POST /v1/ratings/shown', { conversation_id: 'c1' }],
  ['ratingDismiss', ['c1'], 'POST /v1/ratings/dismiss', { conversation_id: 'c1' }],
  ['ratingSend', ['c1', 4, ['fast'], 'ok'], 'POST /v1/ratings', { conversation_id: 'c1', rating: 4, reasons: ['fast'], comment: 'ok' }],

  // Voice and models
  ['voiceSession', ['start'], 'POST /v1/voice/session', { action: 'start' }],
  ['voiceSpeechHeard', [], 'POST /v1/voice/speech-heard'],
  ['voiceWakeState', [], 'GET /v1/voice/wake-state'],
  ['voiceHere', [], 'POST /v1/voice/here'],
  ['voiceEngines', [], 'GET /v1/voice/engines'],
  ['voiceFinish', [], 'GET /v1/voice/finish'],
  ['setVoiceFinish', [{ words: 1 }], 'PUT /v1/voice/finish', { words: 1 }],
  ['sttStatus', [], 'GET /v1/stt/status'],
  ['providers', [], 'GET /v1/providers'],
  ['cloudModels', [], 'GET /v1/cloud-models'],
  ['modelOptions', ['openai'], 'GET /v1/providers/openai/models'],
  ['setModelChoice', ['openai', 'fast'], 'PUT /v1/providers/openai/model', { choice: 'fast' }],
  ['modelCheck', [], 'GET /v1/models/check'],
  ['modelCheck', [true], 'GET /v1/models/check?refresh=true'],

  // Projects
  ['projects', [], 'GET /v1/projects'],
  ['createProject', [{ name: 'P', copy_skills_from: null }], 'POST /v1/projects', { name: 'P', copy_skills_from: null }],
  ['deleteProject', ['p1'], 'DELETE /v1/projects/p1'],
  ['projectSkills', ['p1'], 'GET /v1/projects/p1/skills'],
  ['setProjectSkill', ['p1', 'sk1', true], 'PUT /v1/projects/p1/skills/sk1', { ticked: true }],
  ['setProjectPack', ['p1', 'trader pack', false], 'PUT /v1/projects/p1/packs/trader%20pack', { on: false }],
  ['projectMemory', ['p1'], 'GET /v1/projects/p1/memory'],
  ['addProjectNote', ['p1', 'note'], 'POST /v1/projects/p1/notes', { content: 'note' }],
  ['uploadProjectFile', ['p1', blob], 'POST /v1/projects/p1/files', FORM],
  ['updateProjectFile', ['p1', 'f1', { caption: 'c' }], 'PATCH /v1/projects/p1/files/f1', { caption: 'c' }],
  ['deleteProjectFile', ['p1', 'f1'], 'DELETE /v1/projects/p1/files/f1'],
  ['projectGoogle', ['p1'], 'GET /v1/projects/p1/google'],
  ['setProjectGoogle', ['p1', { account: 'a' }], 'PUT /v1/projects/p1/google', { account: 'a' }],
  ['projectAccounts', ['p1'], 'GET /v1/projects/p1/accounts'],
  ['setProjectAccount', ['p1', 'mail', 'r1', 'Work'], 'PUT /v1/projects/p1/accounts', { kind: 'mail', ref: 'r1', label: 'Work' }],
  ['projectConnectors', ['p1'], 'GET /v1/projects/p1/connectors'],
  ['setProjectConnectors', ['p1', ['gh']], 'PUT /v1/projects/p1/connectors', { connectors: ['gh'] }],
  ['projectHome', ['p1'], 'GET /v1/projects/p1/home'],
  ['setProjectHome', ['p1', true], 'PUT /v1/projects/p1/home', { enabled: true }],
  ['projectSites', ['p1'], 'GET /v1/projects/p1/sites'],
  ['setProjectSite', ['p1', 'wix', 's1', 'Shop'], 'PUT /v1/projects/p1/sites', { platform: 'wix', site_ref: 's1', label: 'Shop' }],

  // Work, tasks and approvals
  ['dashboard', [], 'GET /v1/dashboard'],
  ['dashboard', ['p1'], 'GET /v1/dashboard?project_id=p1'],
  ['tasks', [], 'GET /v1/tasks?limit=50'],
  ['tasks', [10, 'p1'], 'GET /v1/tasks?limit=10&project_id=p1'],
  ['createTask', [{ goal: 'g' }], 'POST /v1/tasks', { goal: 'g' }],
  ['taskDetail', ['t1'], 'GET /v1/tasks/t1/detail'],
  ['taskLive', ['t1'], 'GET /v1/tasks/t1/live'],
  ['events', ['t1'], 'GET /v1/tasks/t1/events'],
  ['artifacts', ['t1'], 'GET /v1/tasks/t1/artifacts'],
  ['taskProgress', [['t1', 'a,b']], 'GET /v1/tasks/progress?ids=t1,a%2Cb'],
  ['stopAgentRun', ['t1'], 'POST /v1/tasks/t1/stop'],
  ['cancelTask', ['t 1'], 'POST /v1/tasks/t%201/stop'],
  ['retryTask', ['t1'], 'POST /v1/tasks/t1/retry'],
  ['deleteTask', ['t1'], 'DELETE /v1/tasks/t1'],
  ['deleteTask', ['t1', true], 'DELETE /v1/tasks/t1?stop=true'],
  ['bulkDeleteTasks', [['t1']], 'POST /v1/tasks/bulk-delete', { ids: ['t1'], stop: false }],
  ['taskShot', ['t1', 'a b.png'], 'GET /v1/tasks/t1/shots/a%20b.png'],
  ['zipFileSet', ['fs1'], 'POST /v1/file-sets/fs1/zip'],
  ['startAnalystScan', [{ ticker: 'X' }], 'POST /v1/analyst-scans', { ticker: 'X' }],
  ['approvalState', ['a1'], 'GET /v1/approvals/a1/state'],
  ['approvalState', ['../../account/export'], 'GET /v1/approvals/..%2F..%2Faccount%2Fexport/state'],
  ['decideApproval', ['a1', 'approve', null], 'POST /v1/approvals/a1/decide', { decision: 'approve', note: null, always: false }],
  ['schedules', [], 'GET /v1/schedules'],
  ['schedule', ['s1'], 'GET /v1/schedules/s1'],
  ['activateSchedule', ['s1'], 'POST /v1/schedules/s1/activate', {}],
  ['activateSchedule', ['s1', { at: '9:00' }], 'POST /v1/schedules/s1/activate', { at: '9:00' }],
  ['updateSchedule', ['s1', { paused: true }], 'PATCH /v1/schedules/s1', { paused: true }],
  ['deleteSchedule', ['s1'], 'DELETE /v1/schedules/s1'],
  ['runSchedule', ['s1'], 'POST /v1/schedules/s1/run'],
  ['scheduleRuns', ['s1'], 'GET /v1/schedules/s1/runs'],

  // Notifications, day brief and mail
  ['notifications', [], 'GET /v1/notifications'],
  ['notifications', [true], 'GET /v1/notifications?unread=true'],
  ['readNotifications', [], 'POST /v1/notifications/read', { ids: null }],
  ['readNotifications', [['n1']], 'POST /v1/notifications/read', { ids: ['n1'] }],
  ['clearNotifications', [], 'POST /v1/notifications/clear', { ids: null }],
  ['lifeBriefPending', [], 'GET /v1/life/brief/pending'],
  ['lifeBriefAsk', ['c1'], 'POST /v1/life/brief/ask', { conversation_id: 'c1' }],
  ['lifeBrief', [], 'GET /v1/life/brief'],
  ['saveLifeBrief', [{ time: '7' }], 'PUT /v1/life/brief', { changes: { time: '7' } }],
  ['lifeRunActions', ['act1', 'c1', [1]], 'POST /v1/life/actions/act1/run', { conversation_id: 'c1', selected: [1] }],
  ['lifeClearList', ['l1'], 'DELETE /v1/life/lists/l1'],
  ['mailPending', [], 'GET /v1/mail/pending'],
  ['mailAsk', ['an1', 'c1'], 'POST /v1/mail/announcements/an1/ask', { conversation_id: 'c1' }],
  ['mailAnswer', ['an1', 'c1', 'show'], 'POST /v1/mail/announcements/an1/answer', { conversation_id: 'c1', answer: 'show', text: '' }],
  ['mailSettings', [], 'GET /v1/mail/settings'],
  ['saveMailSettings', [{ on: true }], 'PUT /v1/mail/settings', { changes: { on: true } }],

  // Files, studios and cloud work
  ['allFiles', [], 'GET /v1/files'],
  ['allFiles', ['p1', 'chat'], 'GET /v1/files?project_id=p1&origin=chat'],
  ['allFiles', [null, 'chat'], 'GET /v1/files?origin=chat'],
  ['deleteFile', ['upload', 'f1'], 'DELETE /v1/files/upload/f1'],
  ['moveFile', ['upload', 'f1', 'p1'], 'POST /v1/files/upload/f1/move', { project_id: 'p1' }],
  ['viewFile', ['artifact', 'a/b'], 'GET /v1/viewer/artifact/a%2Fb'],
  ['openFile', ['artifact', 'f1'], 'POST /v1/viewer/artifact/f1/open', { reveal: false }],
  ['saveFile', ['artifact', 'f1'], 'POST /v1/viewer/artifact/f1/save'],
  ['revealFiles', ['upload', ['f1']], 'POST /v1/viewer/upload/reveal', { ids: ['f1'] }],
  ['startImages', ['m1', 0], 'POST /v1/images/start', { message_id: 'm1', card_index: 0 }],
  ['imageFollowUp', ['m1', 1, 'upscale', 'f1', false], 'POST /v1/images/follow-up', { message_id: 'm1', card_index: 1, action: 'upscale', file_id: 'f1', confirm: false }],
  ['startVideo', ['m1', 2], 'POST /v1/videos/start', { message_id: 'm1', index: 2 }],
  ['startVideo', ['m1', 2, true], 'POST /v1/videos/start', { message_id: 'm1', index: 2, likeness_ok: true }],
  ['videoStage', ['v1'], 'GET /v1/videos/v1/stage'],
  ['cancelVideo', ['v1'], 'POST /v1/videos/v1/cancel'],
  ['videoStatus', [], 'GET /v1/video/status'],
  ['setKlingKeys', ['ak', 'sk'], 'PUT /v1/video/kling', { access_key: 'ak', secret_key: 'sk' }],
  ['cloudFilms', ['GET', '/films?x=1', { ignored: true }], 'GET /v1/cloud-films/films?x=1'],
  ['cloudFilms', ['DELETE', '/films/f1', { ignored: true }], 'DELETE /v1/cloud-films/films/f1'],
  ['cloudFilms', ['POST', '/films', { title: 'F' }], 'POST /v1/cloud-films/films', { title: 'F' }],
  ['codingStart', ['m1', 0, 5], 'POST /v1/coding/start', { message_id: 'm1', card_index: 0, budget_usd: 5 }],
  ['codingAction', ['cs1', 'pause'], 'POST /v1/coding/cs1/pause'],
  ['codingHosting', ['cs1'], 'GET /v1/coding/cs1/hosting'],
  ['codingHostingPublish', ['cs1', 'site'], 'POST /v1/coding/cs1/hosting/publish', { name: 'site' }],
  ['codingKeepWorking', ['cs1', 'more'], 'POST /v1/coding/cs1/keep-working', { instruction: 'more' }],
  ['codingPreviewCheck', ['https://x.io/?a=1'], 'GET /v1/coding/preview-check?url=https%3A%2F%2Fx.io%2F%3Fa%3D1'],
  ['hostingCheckName', ['my site'], 'GET /v1/hosting/sites/check-name?name=my%20site'],
  ['cloudTaskMessage', ['c1', 'go'], 'POST /v1/cloud-task-message/c1', { text: 'go' }],
  ['cloudActivity', ['runs/r1?since=3'], 'GET /v1/cloud-activity/runs/r1?since=3'],
  ['cloudActivityStop', ['runs/r1'], 'POST /v1/cloud-activity-stop', { path: 'runs/r1' }],
  ['syncNow', [], 'POST /v1/sync/now'],
  ['syncChoice', ['keep'], 'POST /v1/sync/choice', { choice: 'keep' }],
  ['syncRetry', [], 'POST /v1/sync/retry'],
  ['syncStatus', [], 'GET /v1/sync/status'],

  // Browsers, second opinions, reviews and shared links
  ['browserLive', ['c1'], 'GET /v1/browser/live?conversation_id=c1'],
  ['browserControl', ['pause', 'c1'], 'POST /v1/browser/pause', { conversation_id: 'c1' }],
  ['browserSettings', [], 'GET /v1/browser/settings'],
  ['saveBrowserSettings', [['x.com']], 'PUT /v1/browser/settings', { blocked_sites: ['x.com'] }],
  ['clearBrowserData', [], 'POST /v1/browser/clear'],
  ['cloudBrowserWhere', [], 'GET /v1/cloudbrowser/where'],
  ['setCloudBrowserWhere', ['cloud'], 'PUT /v1/cloudbrowser/where', { where: 'cloud' }],
  ['cloudBrowserStart', ['b1'], 'POST /v1/cloudbrowser/b1/start'],
  ['cloudBrowserLive', ['b1'], 'GET /v1/cloudbrowser/b1/live'],
  ['cloudBrowserControl', ['b 1', 'stop'], 'POST /v1/cloudbrowser/b%201/stop'],
  ['cloudBrowserInput', ['b1', { key: 'a' }], 'POST /v1/cloudbrowser/b1/input', { key: 'a' }],
  ['cloudBrowserView', ['b1', { w: 2 }], 'POST /v1/cloudbrowser/b1/view', { w: 2 }],
  ['cloudBrowserReopen', ['b1'], 'POST /v1/cloudbrowser/b1/reopen'],
  ['cloudBrowserApprovals', ['b1'], 'GET /v1/cloudbrowser/b1/approvals'],
  ['cloudBrowserDecide', ['b1', 'a/1', 'deny'], 'POST /v1/cloudbrowser/b1/approvals/a%2F1/deny'],
  ['secondOpinions', ['c1'], 'GET /v1/second-opinions?conversation_id=c1'],
  ['secondOpinionOptions', ['m1'], 'GET /v1/second-opinions/options?message_id=m1&asked='],
  ['secondOpinionOptions', ['m1', ['a', 'b']], 'GET /v1/second-opinions/options?message_id=m1&asked=a%2Cb'],
  ['continueSecondOpinion', ['c1', 'p', 'o1', 'yes'], 'POST /v1/second-opinions/continue', { conversation_id: 'c1', provider: 'p', opinion_id: 'o1', answer: 'yes' }],
  ['reviewAvailability', [], 'GET /v1/reviews/availability'],
  ['reviewEstimate', [{ scope: 'all' }], 'POST /v1/reviews/estimate', { scope: 'all' }],
  ['startReview', [{ scope: 'all' }], 'POST /v1/reviews', { scope: 'all' }],
  ['review', ['r1'], 'GET /v1/reviews/r1'],
  ['shareCheck', ['m1'], 'POST /v1/messages/m1/share-check'],
  ['shareLink', ['m1', { files: [] }], 'POST /v1/messages/m1/share', { files: [] }],
  ['shareFiles', ['m1'], 'GET /v1/messages/m1/share-files'],
  ['sharedLinks', [], 'GET /v1/shares'],
  ['stopSharing', ['sh1'], 'DELETE /v1/shares/sh1'],

  // Account, security, feedback and usage
  ['account', [], 'GET /v1/account'],
  ['accountSignIn', ['apple'], 'POST /v1/account/signin', { provider: 'apple' }],
  ['accountSignIn', [], 'POST /v1/account/signin'],
  ['accountAuthOptions', [], 'GET /v1/account/auth-options'],
  ['accountRefresh', [], 'POST /v1/account/refresh'],
  ['accountSignOut', [], 'POST /v1/account/signout'],
  ['exportData', [], 'POST /v1/account/export'],
  ['approvalPrefs', [], 'GET /v1/account/approval-prefs'],
  ['saveApprovalPrefs', [{ images: 'ask' }], 'PUT /v1/account/approval-prefs', { images: 'ask' }],
  ['signinMethods', [], 'GET /v1/signin-methods'],
  ['setSigninPassword', ['pw'], 'POST /v1/signin-methods/password', { new_password: 'pw' }],
  ['unlinkGoogle', [], 'POST /v1/signin-methods/unlink-google', {}],
  ['securityPlaces', [], 'GET /v1/security/places'],
  ['securityRevoke', ['d1'], 'POST /v1/security/revoke', { id: 'd1' }],
  ['securityRevokeOthers', [], 'POST /v1/security/revoke-others', {}],
  ['securityPassword', ['old', 'new'], 'POST /v1/security/password', { current_password: 'old', new_password: 'new' }],
  ['securityResetEmail', [], 'POST /v1/security/reset-email', {}],
  ['twoStepStatus', [], 'GET /v1/security/two-step/status'],
  ['twoStepStart', [], 'POST /v1/security/two-step/setup/start', {}],
  ['twoStepConfirm', ['123456'], 'POST /v1/security/two-step/setup/confirm', { code: '123456' }],
  ['twoStepDisable', ['pw', '123456'], 'POST /v1/security/two-step/disable', { current_password: 'pw', code: '123456' }],
  ['twoStepBackupCodes', ['123456'], 'POST /v1/security/two-step/backup-codes', { code: '123456' }],
  ['emailPrefs', [], 'GET /v1/email-preferences'],
  ['saveEmailPrefs', [{ news: false }], 'PUT /v1/email-preferences', { news: false }],
  ['profilePhotoInfo', [], 'GET /v1/profile-photo/info'],
  ['profilePhotoBlob', [64], 'GET /v1/profile-photo?size=64'],
  ['putProfilePhoto', [blob, 'device'], 'PUT /v1/profile-photo?store=device', FORM],
  ['deleteProfilePhoto', [], 'DELETE /v1/profile-photo'],
  ['bugContext', ['chat', ['network', 'http_503']], 'GET /v1/bug-report/context?screen=chat&codes=network%2Chttp_503'],
  ['sendFeedback', [{ text: 't' }], 'POST /v1/feedback', { text: 't' }],
  ['myFeedback', [], 'GET /v1/feedback'],
  ['runDiagnostics', ['quick'], 'POST /v1/diagnostics/run', { level: 'quick' }],
  ['runDiagnostics', ['full', { talk: true }], 'POST /v1/diagnostics/run', { level: 'full', talk: true }],
  ['diagnostics', [], 'GET /v1/diagnostics'],
  ['diagnosticsStatus', [], 'GET /v1/diagnostics/status'],
  ['stopDiagnostics', [], 'POST /v1/diagnostics/stop'],
  ['diagnosticsRun', ['r 1'], 'GET /v1/diagnostics/runs/r%201'],
  ['diagnosticsReport', ['r 1'], 'GET /v1/diagnostics/runs/r%201/report'],
  ['saveDiagnosticsReport', ['r1'], 'POST /v1/diagnostics/runs/r1/save'],
  ['sendUsageQueue', [], 'POST /v1/diagnostics/usage-queue/send'],
  ['revealDiagnosticsLog', [], 'POST /v1/diagnostics/reveal-log'],
  ['setDiagnosticsSchedule', [{ daily: true }], 'PUT /v1/diagnostics/schedule', { daily: true }],
  ['providerErrors', [], 'GET /v1/diagnostics/provider-errors'],
  ['connectionCounters', [], 'GET /v1/diagnostics/connection'],
  ['usageSettings', [], 'GET /v1/usage/settings'],
  ['setUsage', [true, 'always'], 'PUT /v1/usage/settings', { on: true, when: 'always' }],
  ['usageRecent', [], 'GET /v1/usage/recent'],
  ['usageEvents', [[{ name: 'a.b', props: {} }]], 'POST /v1/usage/events', { events: [{ name: 'a.b', props: {} }] }],
  ['markDeveloper', [true], 'PUT /v1/usage/developer', { on: true }],

  // Memory, skills, permissions and Apple apps
  ['profile', [], 'GET /v1/memory/profile'],
  ['addProfileFact', ['likes tea'], 'POST /v1/memory/profile', { content: 'likes tea' }],
  ['editMemory', ['mem1', 'x'], 'PATCH /v1/memories/mem1', { content: 'x' }],
  ['deleteMemory', ['mem1'], 'DELETE /v1/memories/mem1'],
  ['memories', [], 'GET /v1/memories'],
  ['memories', ['p1'], 'GET /v1/memories?project_id=p1'],
  ['decideMemory', ['mem1', 'keep', { scope: 'p' }], 'POST /v1/memories/mem1/decide', { decision: 'keep', scope: 'p' }],
  ['memoryCandidates', [], 'GET /v1/memory/candidates'],
  ['memoryImportPrompt', [], 'GET /v1/memory/import/prompt'],
  ['memoryImportPropose', ['text'], 'POST /v1/memory/import/propose', { text: 'text' }],
  ['memoryImportSave', ['text', [0, 2]], 'POST /v1/memory/import/save', { text: 'text', keep: [0, 2] }],
  ['deleteWorkLog', ['w/1'], 'DELETE /v1/work-logs/w%2F1'],
  ['skills', [], 'GET /v1/skills'],
  ['createSkill', [{ name: 'S' }], 'POST /v1/skills', { name: 'S' }],
  ['importSkill', [[{ file: blob, path: 'skill/SKILL.md' }]], 'POST /v1/skills/import', FORM],
  ['duplicateSkill', ['sk1'], 'POST /v1/skills/sk1/duplicate'],
  ['editSkill', ['sk1', { body: 'b' }], 'PATCH /v1/skills/sk1', { body: 'b' }],
  ['skillVersions', ['sk1'], 'GET /v1/skills/sk1/versions'],
  ['rollbackSkill', ['sk1', 3], 'POST /v1/skills/sk1/rollback', { version: 3 }],
  ['decideSkill', ['sk1', 'accept'], 'POST /v1/skills/sk1/decide', { decision: 'accept' }],
  ['deleteSkill', ['sk1'], 'DELETE /v1/skills/sk1'],
  ['exportSkill', ['sk1'], 'POST /v1/skills/sk1/export'],
  ['skillPacks', [], 'GET /v1/skill-packs'],
  ['skillPacks', ['p1'], 'GET /v1/skill-packs?project_id=p1'],
  ['turnOnPack', ['writing'], 'POST /v1/official-skills/packs/writing/on'],
  ['resetSkillsToStarter', [], 'POST /v1/official-skills/reset-starter'],
  ['computerGrants', [], 'GET /v1/computer/grants'],
  ['removeComputerGrant', ['g1'], 'DELETE /v1/computer/grants/g1'],
  ['openMacPane', ['screen'], 'POST /v1/computer/permissions/open', { pane: 'screen' }],
  ['retryAfterPermission', ['t1'], 'POST /v1/computer/permissions/retry', { task_id: 't1' }],
  ['appleApps', [], 'GET /v1/apple/apps'],
  ['appleSwitch', ['notes', true], 'PUT /v1/apple/apps/notes', { on: true }],
  ['appleMessagesReading', [false], 'PUT /v1/apple/messages/reading', { on: false }],
  ['appleOptions', [{ a: 1 }], 'PUT /v1/apple/options', { changes: { a: 1 } }],
  ['setReminderCalendar', ['Home'], 'PUT /v1/apple/reminder-calendar', { choice: 'Home' }],
  ['activity', [], 'GET /v1/activity?'],
  ['activity', [{ until: 9, connector: 'gmail', since: 1, changes_only: true }], 'GET /v1/activity?connector=gmail&changes_only=true&since=1&until=9'],
  ['activityExport', [{ changes_only: false, since: '2026-01-01' }], 'POST /v1/activity/export?since=2026-01-01'],
  ['activityDays', [30], 'PUT /v1/activity/days', { days: 30 }],

  // Connectors
  ['connectors', [], 'GET /v1/connectors'],
  ['connectorsOverview', [], 'GET /v1/connectors/overview'],
  ['testConnector', ['gh'], 'POST /v1/connectors/gh/test'],
  ['toggleConnectorTool', ['gh', 'issues', false], 'PATCH /v1/connectors/gh/tools', { tool: 'issues', enabled: false }],
  ['connectorSettings', ['gh', { org: 'o' }], 'PATCH /v1/connectors/gh/settings', { values: { org: 'o' } }],
  ['connectMcpPreset', ['gh'], 'POST /v1/connectors/gh/connect-mcp'],
  ['connectorHints', [], 'GET /v1/connector-hints'],
  ['connectorHintsSwitch', [true], 'PUT /v1/connector-hints/switch', { enabled: true }],
  ['connectorHintsLater', [], 'POST /v1/connector-hints/later'],
  ['connectorAccounts', [], 'GET /v1/connector-accounts'],
  ['patchConnectorAccount', ['ac 1', { label: 'L' }], 'PATCH /v1/connector-accounts/ac%201', { label: 'L' }],
  ['removeConnectorAccount', ['ac1'], 'DELETE /v1/connector-accounts/ac1'],
  ['connections', [], 'GET /v1/connections'],
  ['customConnectors', [], 'GET /v1/custom'],
  ['addCustomUrl', [{ url: 'u' }], 'POST /v1/custom/url', { url: 'u' }],
  ['previewSnippet', ['curl x'], 'POST /v1/custom/snippet/preview', { text: 'curl x' }],
  ['addSnippet', ['tk', [0], { k: 'v' }], 'POST /v1/custom/snippet/add', { token: 'tk', selected: [0], values: { k: 'v' } }],
  ['addCustomApi', [{ name: 'A' }], 'POST /v1/custom/api', { name: 'A' }],
  ['testCustomApi', ['api1'], 'POST /v1/custom/api/api1/test'],
  ['toggleCustomApiTool', ['api1', 'get', true], 'PATCH /v1/custom/api/api1/tools', { tool: 'get', enabled: true }],
  ['replaceCustomKey', ['api', 'api1', { key: 'k' }], 'PUT /v1/custom/api/api1/key', { key: 'k' }],
  ['removeCustomKey', ['mcp', 'm1'], 'DELETE /v1/custom/mcp/m1/key'],
  ['deleteCustomApi', ['api1'], 'DELETE /v1/custom/api/api1'],
  ['addMcpServer', [{ url: 'u' }], 'POST /v1/mcp/servers', { url: 'u' }],
  ['confirmMcpCommand', ['m1', 'npx srv'], 'POST /v1/mcp/servers/m1/confirm', { command_line: 'npx srv' }],
  ['refreshMcpServer', ['m1'], 'POST /v1/mcp/servers/m1/refresh'],
  ['toggleMcpTool', ['m1', 'read', { enabled: false }], 'PATCH /v1/mcp/servers/m1/tools', { tool: 'read', enabled: false }],
  ['deleteMcpServer', ['m1'], 'DELETE /v1/mcp/servers/m1'],
  ['google', [], 'GET /v1/google'],
  ['setGoogleClient', ['id', 'secret'], 'PUT /v1/google/client', { client_id: 'id', client_secret: 'secret' }],
  ['googleConnect', [['mail'], null], 'POST /v1/google/connect', { products: ['mail'], account_id: null }],
  ['googleMakeDefault', ['g1'], 'POST /v1/google/accounts/g1/default'],
  ['googleDisconnect', ['g1'], 'DELETE /v1/google/accounts/g1'],
  ['sites', [], 'GET /v1/sites'],
  ['connectWordPress', ['https://b', 'me', 'ap'], 'POST /v1/sites/wordpress', { url: 'https://b', username: 'me', app_password: 'ap' }],
  ['connectShopify', [{ shop: 's' }], 'POST /v1/sites/shopify', { shop: 's' }],
  ['testSite', ['st1'], 'POST /v1/sites/st1/test'],
  ['disconnectSite', ['st1'], 'DELETE /v1/sites/st1'],
  ['refreshWixSites', [], 'POST /v1/connectors/wix/sites/refresh'],
  ['addWixAccount', ['Shop'], 'POST /v1/connectors/wix/add-account', { nickname: 'Shop' }],
  ['wixApiKey', ['k', 'w1'], 'POST /v1/connectors/wix/api-key', { api_key: 'k', account_id: 'w1' }],
  ['namecheapIp', [], 'GET /v1/domains/namecheap/ip-help'],
  ['curated', [], 'GET /v1/curated'],
  ['curatedConnect', ['notion', { scope: 'all' }], 'POST /v1/curated/notion/connect', { scope: 'all' }],
  ['curatedApiKey', ['notion', 'k'], 'POST /v1/curated/notion/api-key', { api_key: 'k' }],
  ['curatedApiKey', ['notion', 'k', { region: 'eu' }], 'POST /v1/curated/notion/api-key', { api_key: 'k', region: 'eu' }],
  ['curatedDisconnect', ['notion'], 'DELETE /v1/curated/notion'],
  ['serviceAccounts', [], 'GET /v1/connect/accounts'],
  ['serviceAccountDefault', ['sa1'], 'POST /v1/connect/accounts/sa1/default'],
  ['serviceAccountDisconnect', ['sa1'], 'DELETE /v1/connect/accounts/sa1'],
  ['setOutlookClient', ['cid'], 'PUT /v1/connect/outlook/client', { client_id: 'cid' }],
  ['outlookStart', [], 'POST /v1/connect/outlook/start'],
  ['instagramToken', ['it'], 'POST /v1/connect/instagram/token', { token: 'it' }],
  ['social', [], 'GET /v1/social'],
  ['socialConnect', ['x'], 'POST /v1/social/x/connect'],
  ['socialConnect', ['x', 'post,read'], 'POST /v1/social/x/connect?features=post%2Cread'],
  ['socialYoutubeDay', [{ on: true }], 'PUT /v1/social/youtube/day', { on: true }],
  ['socialDisconnect', ['sa1'], 'DELETE /v1/social/accounts/sa1'],
  ['socialXCap', [5], 'PUT /v1/social/x/cap', { usd: 5 }],
  ['socialApp', ['x', 'id', 'sec'], 'PUT /v1/social/apps/x', { client_id: 'id', client_secret: 'sec' }],
  ['socialSelection', ['ap1', ['x']], 'PUT /v1/social/approvals/ap1/selection', { platforms: ['x'], public_ok: [] }],
  ['xSettings', [], 'GET /v1/x/settings'],
  ['setXSettings', [{ cap: 1 }], 'PUT /v1/x/settings', { cap: 1 }],
  ['messaging', [], 'GET /v1/messaging'],
  ['messagingConnect', ['slack'], 'POST /v1/messaging/slack/connect', { channels: false }],
  ['messagingDiscordServers', [], 'POST /v1/messaging/discord/servers'],
  ['messagingDisconnect', ['ma1'], 'DELETE /v1/messaging/accounts/ma1'],
  ['messagingAnnounce', ['slack', true], 'PUT /v1/messaging/slack/announce', { on: true }],
  ['messagingWhatsapp', [false], 'PUT /v1/messaging/whatsapp', { on: false }],
  ['rest', [], 'GET /v1/rest'],
  ['restConnect', ['stripe'], 'POST /v1/rest/stripe/connect'],
  ['restConsent', ['stripe', true], 'PUT /v1/rest/stripe/consent', { on: true }],
  ['restKey', ['stripe', { key: 'k' }], 'POST /v1/rest/stripe/key', { fields: { key: 'k' } }],
  ['restDay', ['stripe', false], 'PUT /v1/rest/stripe/day', { on: false }],
  ['restEnabled', ['stripe', true], 'PUT /v1/rest/stripe/enabled', { on: true }],
  ['restDisconnect', ['ra1'], 'DELETE /v1/rest/accounts/ra1'],
  ['car', [], 'GET /v1/car'],
  ['carConnect', [], 'POST /v1/car/tesla/connect'],
  ['carLocation', [true], 'PUT /v1/car/location', { on: true }],
  ['carDisconnect', ['ca1'], 'DELETE /v1/car/accounts/ca1'],
  ['carSigner', ['https://s'], 'PUT /v1/car/signer', { url: 'https://s' }],
  ['nest', [], 'GET /v1/home/nest'],
  ['nestConnect', [], 'POST /v1/home/nest/connect'],
  ['nestDisconnect', [], 'DELETE /v1/home/nest'],
  ['nestEventImage', ['d/1', 'e 1'], 'POST /v1/home/nest/devices/d%2F1/events/e%201/image'],
  ['nestSetup', ['gp', 'sub'], 'PUT /v1/home/nest/setup', { project_id: 'gp', subscription: 'sub' }],
  ['homeAway', [], 'GET /v1/home/away'],
  ['homeAwayAlert', ['al1'], 'GET /v1/home/away/alerts/al1'],
  ['homeAwayEnd', [], 'POST /v1/home/away/end'],
  ['home', [], 'GET /v1/home'],
  ['home', ['p1'], 'GET /v1/home?project_id=p1'],
  ['homeProgress', [], 'GET /v1/home/progress'],
  ['toggleHomeDevice', ['hue:1'], 'POST /v1/home/devices/hue%3A1/toggle'],
  ['homeColour', ['hue:light/1 #a', { hex: '#fff' }], 'POST /v1/home/devices/hue:light%2F1%20%23a/colour', { hex: '#fff' }],
  ['homeScenes', [], 'GET /v1/home/scenes'],
  ['saveHomeScene', ['Eve', [1]], 'POST /v1/home/scenes', { name: 'Eve', targets: [1] }],
  ['applyHomeScene', ['sc1'], 'POST /v1/home/scenes/sc1/apply'],
  ['applyHueScene', ['hs1'], 'POST /v1/home/hue-scenes/hs1/apply'],
  ['renameHomeScene', ['sc1', 'Night'], 'PATCH /v1/home/scenes/sc1', { name: 'Night' }],
  ['updateHomeScene', ['sc1'], 'POST /v1/home/scenes/sc1/update'],
  ['deleteHomeScene', ['sc1'], 'DELETE /v1/home/scenes/sc1?confirmed=true'],
  ['homeRoutine', [], 'GET /v1/home/routine'],
  ['setHomeRoutine', [{ at: '7' }], 'PUT /v1/home/routine', { at: '7' }],
  ['removeHomeRoutine', [], 'DELETE /v1/home/routine'],
  ['stopSunrise', [], 'POST /v1/home/routine/stop-sunrise'],
  ['hueDiscover', [], 'POST /v1/home/hue/discover'],
  ['huePair', ['10.0.0.2'], 'POST /v1/home/hue/pair', { ip: '10.0.0.2' }],
  ['connectHomeAssistant', ['http://ha', 't'], 'POST /v1/home/homeassistant', { url: 'http://ha', token: 't' }],
  ['setResideoClient', ['k', 's'], 'PUT /v1/home/resideo/client', { api_key: 'k', api_secret: 's' }],
  ['resideoConnect', [], 'POST /v1/home/resideo/connect'],
  ['testHome', ['hc1'], 'POST /v1/home/connections/hc1/test'],
  ['disconnectHome', ['hc1'], 'DELETE /v1/home/connections/hc1'],
  ['relayStatus', [], 'GET /v1/relay/status'],
  ['relaySettings', [{ on: true }], 'PUT /v1/relay/settings', { on: true }],
  ['relayStopAll', [], 'POST /v1/relay/stop-all'],
  ['relayDevices', [], 'GET /v1/relay/devices'],
  ['relayRevoke', ['dv1'], 'POST /v1/relay/devices/dv1/revoke'],
  ['relayRunStale', [{ ids: [1] }], 'POST /v1/relay/run-stale', { ids: [1] }],
];

type Sent = { wire: string; body: unknown; headers: Headers };

class RecordingXhr {
  static sent: Sent[] = [];
  upload = {};
  status = 200;
  responseText = '{}';
  private wire = '';
  private headers = new Headers();
  onload?: () => void;
  open(method: string, url: string) {
    this.wire = `${method} ${url}`;
  }
  setRequestHeader(name: string, value: string) {
    this.headers.set(name, value);
  }
  send(body: unknown) {
    RecordingXhr.sent.push({ wire: this.wire, body, headers: this.headers });
    this.onload?.();
  }
}

async function sentBy(name: keyof typeof api, args: unknown[]): Promise<Sent[]> {
  RecordingXhr.sent = [];
  const fetch = fakeFetch(json({}));
  await (api[name] as (...a: unknown[]) => Promise<unknown>)(...args);
  const fetched = fetch.mock.calls.map((_, i) => {
    const c = callOf(fetch, i);
    return { wire: `${c.method} ${c.url}`, body: c.body, headers: c.headers };
  });
  return [...fetched, ...RecordingXhr.sent];
}

beforeEach(() => {
  clearAuthToken();
  vi.stubGlobal('XMLHttpRequest', RecordingXhr);
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:shot');
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('api table', () => {
  it('names every operation once and nothing else', () => {
    const names = new Set(rows.map(([name]) => name));
    expect(names.size).toBe(Object.keys(api).length);
    expect([...names].sort()).toEqual(Object.keys(api).sort());
  });

  it.each(rows)('%s %j sends %s', async (name, args, wire, body) => {
    const sent = await sentBy(name, args);
    expect(sent.map((s) => s.wire)).toEqual([wire]);
    const [{ body: actual, headers }] = sent;
    if (body === FORM) expect(actual).toBeInstanceOf(FormData);
    else if (body === undefined) expect(actual ?? undefined).toBeUndefined();
    else {
      expect(actual).toBe(JSON.stringify(body));
      expect(headers.get('Content-Type')).toBe('application/json');
    }
  });

  it.each([
    ['uploadFile', ['c1', blob], [['file', 'blob']]],
    ['uploadProjectFile', ['p1', blob], [['file', 'blob'], ['caption', '']]],
    ['uploadProjectFile', ['p1', blob, 'Plan'], [['file', 'blob'], ['caption', 'Plan']]],
    ['putProfilePhoto', [blob, 'account'], [['photo', 'blob']]],
    [
      'importSkill',
      [[{ file: blob, path: 'sk/SKILL.md' }, { file: blob, path: 'sk/ref/a.md' }]],
      [['files', 'sk/SKILL.md'], ['files', 'sk/ref/a.md']],
    ],
  ] as [keyof typeof api, unknown[], string[][]][])('%s sends the form fields', async (name, args, fields) => {
    const [{ body }] = await sentBy(name, args);
    const entries = [...(body as FormData).entries()].map(([k, v]) => [k, typeof v === 'string' ? v : v.name]);
    expect(entries).toEqual(fields);
  });

  it('returns what the request routine returns', async () => {
    fakeFetch(json({ ok: true }));
    await expect(api.health<{ ok: boolean }>()).resolves.toEqual({ ok: true });
    fakeFetch(json({ detail: 'nope' }, 409));
    await expect(api.deleteProject('p1')).rejects.toThrow('409: nope');
    await expect(api.taskShot('t1', 'a.png')).rejects.toThrow('409');
  });
});
