// The questions the sidebar asks before deleting chats or a project.

import type { ConfirmRequest } from '../../core/confirm';
import { chatTitle } from './groups';

export function deleteChatsConfirm(titles: readonly unknown[]): ConfirmRequest {
  const n = titles.length;
  if (n === 1)
    return {
      title: 'Delete this chat?',
      body: `“${chatTitle(titles[0])}” will be deleted with its messages, attached files and the tasks it started (and their files; running ones are stopped). Korvi forgets what he remembered only from it. This can't be undone.`,
      confirmLabel: 'Delete',
      danger: true,
      enterConfirms: true,
    };
  return {
    title: `Delete ${n} chats?`,
    body: `These ${n} chats will be deleted with their messages, attached files and the tasks they started (and their files; running ones are stopped). Korvi forgets what he remembered only from them. This can't be undone.`,
    confirmLabel: `Delete ${n} chats`,
    danger: true,
    enterConfirms: true,
  };
}

export function deleteProjectConfirm(name: string): ConfirmRequest {
  return {
    title: `Delete “${name}”?`,
    body: "Its chats, notes, files, tasks and everything Korvi made in it will be deleted, and Korvi forgets what he remembered from those chats. Other projects and Everyday chats aren't touched. This can't be undone.",
    confirmLabel: 'Delete project',
    danger: true,
  };
}
