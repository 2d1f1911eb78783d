// What a paste or a drop brings: files, long text to attach as a file, a file's name (the files
// are on the system pasteboard) or plain text to insert.

export const LONG_TEXT_CHARS = 2000;
export const LONG_TEXT_LINES = 30;
export const PASTED_TEXT_NAME = 'Pasted text.txt';
export const PLAIN_PASTE_MS = 1500;

const FILE_EXTENSIONS = new Set(
  (
    'pdf doc docx dot dotx rtf odt pages txt md csv tsv xls xlsx numbers ods ppt pptx key odp png jpg jpeg gif webp heic heif ' +
    'bmp tif tiff svg avif mp4 mov m4v mkv webm avi mp3 m4a wav aac flac ogg opus zip json xml html htm eml epub py js ts tsx log mid midi'
  ).split(' '),
);

/** Text that is a single file name with a known extension (what a file manager puts as text). */
export function looksLikeFileName(text: string): boolean {
  const t = text.trim();
  if (t.length < 1 || t.length > 255 || /[\r\n]/.test(t)) return false;
  const dot = t.lastIndexOf('.');
  if (dot <= 0 || dot === t.length - 1) return false;
  if (/[<>|?*"]/.test(t) || t.includes('  ')) return false;
  return FILE_EXTENSIONS.has(t.slice(dot + 1).toLowerCase());
}

export type PasteKind = 'files' | 'long-text' | 'name-only' | 'text';

export function classifyPaste(files: readonly File[], text: string): PasteKind {
  if (files.length > 0) return 'files';
  if (text.length > LONG_TEXT_CHARS || text.split('\n').length > LONG_TEXT_LINES) return 'long-text';
  if (text === '' || looksLikeFileName(text)) return 'name-only';
  return 'text';
}

export function pastedTextFile(text: string): File {
  return new File([text], PASTED_TEXT_NAME, { type: 'text/plain' });
}

/** "Pasted." and the type's subtype without any "+" suffix ("bin" when there is none). */
export function pastedFileName(mime: string): string {
  const sub = (mime.split('/')[1] ?? '').split('+')[0].split(';')[0].trim();
  return `Pasted.${sub || 'bin'}`;
}

/** What the page does with a paste it handles. */
export type PasteAction =
  | { kind: 'attach'; files: File[] }
  | { kind: 'ask-shell'; fallbackText: string }
  | { kind: 'insert'; text: string }
  | { kind: 'default' };

/**
 * The action for a paste. `plain` (Shift held with the paste shortcut) never turns text into a
 * file; `inComposer` leaves plain text to the box's own paste.
 */
export function pasteAction(files: readonly File[], text: string, o: { plain: boolean; inComposer: boolean }): PasteAction {
  const kind = classifyPaste(files, text);
  if (kind === 'files') return { kind: 'attach', files: [...files] };
  if (o.plain) return o.inComposer || text.trim() === '' ? { kind: 'default' } : { kind: 'insert', text };
  if (kind === 'long-text') return { kind: 'attach', files: [pastedTextFile(text)] };
  if (kind === 'name-only') return { kind: 'ask-shell', fallbackText: text };
  return o.inComposer ? { kind: 'default' } : { kind: 'insert', text };
}
