// Saving a chart picture. The window refuses to navigate to a `data:` address, so the picture is
// handed over as one of the page's own blobs: a link to it with a file name is a download the
// shell writes into the user's download folder.

/** How long the blob stays readable for the download to copy it. */
const KEEP_MS = 60_000;

/** The bytes of a base64 `data:` address, or null when it is not one. */
export function dataUrlBlob(url: string): Blob | null {
  const m = /^data:([^;,]+);base64,(.*)$/s.exec(url);
  if (!m) return null;
  try {
    const bin = atob(m[2]);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new Blob([bytes], { type: m[1] });
  } catch {
    return null;
  }
}

/** Starts the download of a `data:` picture under `name`; false when there is nothing to save. */
export function saveDataUrl(url: string, name: string): boolean {
  const blob = dataUrlBlob(url);
  if (!blob) return false;
  const href = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(href), KEEP_MS);
  return true;
}
