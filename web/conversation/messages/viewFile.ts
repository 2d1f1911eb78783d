// The window event that asks the main screen to show a chat's file in the workspace viewer.
export const VIEW_FILE_EVENT = 'korvi:view-file';
