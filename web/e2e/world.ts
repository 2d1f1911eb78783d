// One test file's stand-in backend, page server and browser, opened and closed together.

import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { inject } from 'vitest';
import { type Backend, launchChromium, serveDist, startBackend } from './harness';
import type {} from './pageBuild.setup';

export interface World {
  backend: Backend;
  site: Awaited<ReturnType<typeof serveDist>>;
  browser: Browser;
  close(): Promise<void>;
}

export async function openWorld(backendEnv: Record<string, string> = {}, chromiumArgs: string[] = []): Promise<World> {
  const closers: Array<() => Promise<void>> = [];
  const close = async () => {
    for (const c of closers.reverse()) await c().catch(() => undefined);
  };
  try {
    const backend = await startBackend(backendEnv);
    closers.push(() => backend.stop());
    const site = await serveDist(inject('pageDir'));
    closers.push(() => site.close());
    const browser = await launchChromium(chromiumArgs);
    closers.push(() => browser.close());
    return { backend, site, browser, close };
  } catch (err) {
    await close();
    throw err;
  }
}

/**
 * A browser context already signed in with a seeded session token and pointed at this world's
 * backend; its first page shows the main screen.
 */
export async function signedInContext(world: World, token: string, options: BrowserContextOptions = {}): Promise<BrowserContext> {
  const context = await world.browser.newContext(options);
  await context.addInitScript(
    ([url, t]) => {
      window.localStorage.setItem('brenn-api-url', url);
      window.localStorage.setItem('korvi-auth-token', t);
    },
    [world.backend.url, token],
  );
  return context;
}

/** Records the links the page opens in the browser instead of opening a window; the list fills as it opens them. */
export async function recordOpenedLinks(page: Page): Promise<string[]> {
  const opened: string[] = [];
  await page.exposeFunction('__recordOpen', (url: string) => void opened.push(url));
  await page.addInitScript(() => {
    window.open = ((url?: string | URL) => {
      (window as unknown as { __recordOpen: (u: string) => void }).__recordOpen(String(url));
      return null;
    }) as typeof window.open;
  });
  return opened;
}

/** Calls the backend as the seeded user, the way the page would; a failure names the call and the reply. */
export function userCall(world: World, token: string) {
  return async (method: string, path: string, body?: unknown): Promise<unknown> => {
    const res = await fetch(`${world.backend.url}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    return res.status === 204 ? null : res.json();
  };
}

/** A new account meets the first-launch questions one at a time: answer them as a user going straight on would. */
export async function answerFirstLaunch(page: Page): Promise<void> {
  await page.getByTestId('usage-choice').getByRole('button', { name: "Don't share" }).click();
  await page.getByTestId('location-ask').getByRole('button', { name: 'Not now' }).click();
  await page.locator('[data-testid="usage-choice"], [data-testid="location-ask"]').first().waitFor({ state: 'detached' });
}
