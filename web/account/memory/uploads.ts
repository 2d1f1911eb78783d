// Uploads a batch one file after another, reporting each file's progress text; the first failure
// stops the rest of the batch and is returned.

type Upload = (file: File, onProgress: (fraction: number) => void) => Promise<unknown>;

export function progressText(name: string, fraction: number): string {
  const percent = Math.round(fraction * 100);
  return percent >= 100 ? `Opening ${name}…` : `Uploading ${name}… ${percent}%`;
}

export async function uploadAll(files: File[], upload: Upload, show: (text: string) => void): Promise<unknown | null> {
  for (const file of files) {
    show('Adding…');
    try {
      await upload(file, (fraction) => show(progressText(file.name, fraction)));
    } catch (e) {
      return e;
    }
  }
  return null;
}
