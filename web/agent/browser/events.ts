/** Asks the main screen to show a cloud browser task as a tab of the open chat: detail {taskId}. */
export const OPEN_CLOUD_BROWSER = 'korvi-open-cloud-browser';

export function openCloudBrowser(taskId: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_CLOUD_BROWSER, { detail: { taskId } }));
}

/** The task id of the event's detail, or null. */
export function cloudBrowserTaskOf(detail: unknown): string | null {
  const id = (detail as { taskId?: unknown } | null)?.taskId;
  return (typeof id === 'string' && id !== '') || typeof id === 'number' ? String(id) : null;
}
