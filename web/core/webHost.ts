// The cloud service's web pages open in the user's browser. The host is a build setting, the same
// one the shell's page policy is built with.

const host: string = (import.meta.env.VITE_KORVI_WEB_HOST as string | undefined) || 'app.korvi.app';

export function webPage(path: string): string {
  return `https://${host}${path}`;
}
