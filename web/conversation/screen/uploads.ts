// Attaching files: one upload after another, with a progress line, and one error text per failure.

import type { ChatFile } from '../types';

export const NO_CHAT_FOR_FILES = 'Start or select a conversation before attaching files.';

export function progressLine(name: string, fraction: number): string {
  const percent = Math.round(Math.min(1, Math.max(0, fraction)) * 100);
  return percent >= 100 ? `Opening ${name}…` : `Uploading ${name}… ${percent}%`;
}

export function uploadErrorText(err: unknown): string {
  const message = err instanceof Error ? err.message : '';
  // The server's own sentence names its limit; the fallback cannot.
  const text = message.replace(/^\d{3}:\s*/, '').trim();
  if (/^413\b/.test(message)) return text || 'That file is too big to attach.';
  return text || "The upload didn't finish. Try again.";
}

export interface UploadSteps {
  upload(file: File, onProgress: (fraction: number) => void): Promise<ChatFile>;
  progress(line: string): void;
  added(file: ChatFile): void;
}

/** Uploads in order; a failed file does not stop the others. Returns the error texts. */
export async function uploadAll(files: readonly File[], steps: UploadSteps): Promise<string[]> {
  const errors: string[] = [];
  for (const file of files) {
    steps.progress(progressLine(file.name, 0));
    try {
      steps.added(await steps.upload(file, (f) => steps.progress(progressLine(file.name, f))));
    } catch (err) {
      errors.push(uploadErrorText(err));
    }
  }
  steps.progress('');
  return errors;
}

/** The file list with the new file first, replacing an older record of the same id. */
export function withFileFirst(files: readonly ChatFile[], file: ChatFile): ChatFile[] {
  return [file, ...files.filter((f) => f.id !== file.id)];
}

/**
 * The card the message list shows while a file is uploaded, or while an attached file is still
 * being opened so Korvi can read it; none otherwise.
 */
export function uploadCard(uploadLine: string, files: readonly ChatFile[], attachmentIds: readonly string[]): { title: string; line: string } | null {
  if (uploadLine) return { title: uploadLine.startsWith('Opening') ? 'Opening your file so I can read it' : 'Uploading your file', line: uploadLine };
  const opening = files.find((f) => attachmentIds.includes(f.id) && (f.extraction_status ?? f.status) === 'processing');
  return opening ? { title: 'Opening your file so I can read it', line: opening.progress || `Opening ${opening.name ?? 'your file'}…` } : null;
}
