// How a video's size and frame shape read on its card.

export function videoSizeText(bytes: unknown): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes <= 0) return '';
  if (bytes < 1_048_576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  const mb = bytes / 1_048_576;
  return mb < 10 ? `${mb.toFixed(1)} MB` : `${Math.round(mb)} MB`;
}

/** "W:H" with one- or two-digit sides above 0 as a CSS aspect ratio, else 16 / 9. */
export function frameShape(ratio: unknown): string {
  const m = typeof ratio === 'string' ? /^(\d{1,2}):(\d{1,2})$/.exec(ratio) : null;
  if (!m || Number(m[1]) <= 0 || Number(m[2]) <= 0) return '16 / 9';
  return `${Number(m[1])} / ${Number(m[2])}`;
}
