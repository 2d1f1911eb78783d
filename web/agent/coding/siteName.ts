// Site names on the hosting service: the default made from the task title and the checks a typed
// name must pass.

export const SITE_NAME_MAX = 40;

export function defaultSiteName(title: string): string {
  const name = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, SITE_NAME_MAX)
    .replace(/-+$/, '');
  return name.length < 3 ? 'my-site' : name;
}

/** The first problem with a name, or null when it passes. */
export function siteNameProblem(name: string): string | null {
  if (!name) return 'Choose a name for your site.';
  if (/[^a-z0-9-]/.test(name)) return 'Use lower-case letters, numbers and hyphens only.';
  if (name.length < 3) return 'Use at least 3 characters.';
  if (name.length > SITE_NAME_MAX) return 'Use 40 characters or fewer.';
  if (name.startsWith('-') || name.endsWith('-') || name.includes('--'))
    return "A hyphen can't start or end the name or come twice in a row.";
  return null;
}

/** Preview and site links open only over http or https. */
export function webLink(url: unknown): string | null {
  if (typeof url !== 'string' || !url) return null;
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch {
    return null;
  }
}

/** The preview address with its version, so the frame reloads when the preview changes. */
export function previewAddress(url: string, version: number): string {
  return `${url}${url.includes('?') ? '&' : '?'}korvi_v=${version}`;
}
