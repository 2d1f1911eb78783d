// The conversation's texts that name this desktop's keys and folders, kept together so another
// desktop's words can replace them in one place. The keys match the main screen's keyboard.

export const KEYS = {
  newChat: 'Ctrl+N',
  search: 'Ctrl+K',
  attach: 'Ctrl+U',
  copyChat: 'Ctrl+Shift+C',
  refresh: 'Ctrl+R',
  settings: 'Ctrl+,',
  shortcuts: 'Ctrl+/',
  quit: 'Ctrl+Q',
  escape: 'Esc',
  /** Held while copying for Markdown instead of plain text. */
  markdown: 'Alt',
} as const;

export const DESKTOP_TEXT = {
  newChat: `New chat (${KEYS.newChat})`,
  search: `Search (${KEYS.search})`,
  searchChats: `Search chats (${KEYS.search})`,
  copyChat: `Copy chat · Hold ${KEYS.markdown} for Markdown · ${KEYS.copyChat}`,
  moveAdvice: 'Move it to ~/Applications so it stays put and new versions replace it.',
  moveButton: 'Move to ~/Applications',
  moveFailed: "Couldn't move it — drag Korvi into ~/Applications in the file manager instead.",
} as const;

/** The keyboard shortcuts dialog: its title and one line per key, in the order shown. */
export const SHORTCUTS_TEXT = {
  title: 'Keyboard shortcuts',
  rows: [
    ['New chat', KEYS.newChat],
    ['Search chats', KEYS.search],
    ['Attach files', KEYS.attach],
    ['Copy the chat as text', KEYS.copyChat],
    ['Refresh', KEYS.refresh],
    ['Settings', KEYS.settings],
    ['Keyboard shortcuts', KEYS.shortcuts],
    ['Close the file, drawer or dialog on top', KEYS.escape],
    ['Quit Korvi Control', KEYS.quit],
  ],
} as const;
