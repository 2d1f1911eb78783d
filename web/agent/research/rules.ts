// What the research cards say: the report's name, size and formats, and the analyst scan's facts.

export interface ReportFormat {
  format: string;
  uploadId: string;
}

/** The report's name without a final ".pdf", ".docx" or ".md", in any case. */
export const reportName = (name: string) => name.replace(/\.(pdf|docx|md)$/i, '');

/** "Research report", then " · {k} KB" (at least 1) when the size is known. */
export function reportLine(size: unknown): string {
  if (typeof size !== 'number' || !Number.isFinite(size) || size < 0) return 'Research report';
  return `Research report · ${Math.max(1, Math.round(size / 1024))} KB`;
}

const LABELS: Record<string, string> = { pdf: 'PDF', docx: 'Word', markdown: 'Markdown', md: 'Markdown' };
export const formatLabel = (format: string) => LABELS[format] ?? format.toUpperCase();

export function readFormats(v: unknown): ReportFormat[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((f): f is Record<string, unknown> => !!f && typeof f === 'object')
    .map((f) => ({ format: typeof f.format === 'string' ? f.format.toLowerCase() : '', uploadId: typeof f.upload_id === 'string' ? f.upload_id : '' }))
    .filter((f) => f.format !== '' && f.uploadId !== '');
}

/** The PDF when there is one, else the first format. */
export const openFormat = (formats: readonly ReportFormat[]) => formats.find((f) => f.format === 'pdf') ?? formats[0] ?? null;

/** The X API fact: "{n} post(s)", then "({k} already read)" when some were read before. */
export function scanPostsText(toFetch: unknown, cached: unknown): string {
  const n = typeof toFetch === 'number' && toFetch > 0 ? Math.round(toFetch) : 0;
  const k = typeof cached === 'number' && cached > 0 ? Math.round(cached) : 0;
  return `${n} ${n === 1 ? 'post' : 'posts'}${k > 0 ? ` (${k} already read)` : ''}`;
}
