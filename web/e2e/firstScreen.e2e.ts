// The first screen in Chromium while the script with the renderer is still loading (held back here):
// drawn from the page's own copy, the sign-in screen only when no session is held, and a press made
// on it before that script runs is made again once it does.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type World, openWorld, recordOpenedLinks } from './world';

let world: World;

beforeAll(async () => {
  world = await openWorld();
});

afterAll(async () => {
  await world?.close();
});

/** A page at this world's backend, with or without a session token, whose renderer waits for `release`. */
async function heldPage(token = '') {
  const context = await world.browser.newContext();
  await context.addInitScript(
    ([url, t]) => {
      window.localStorage.setItem('brenn-api-url', url);
      if (t) window.localStorage.setItem('korvi-auth-token', t);
    },
    [world.backend.url, token],
  );
  let release = () => {};
  const released = new Promise<void>((done) => (release = done));
  // The renderer is what takes long to load; whichever script carries it waits.
  await context.route(/\.js$/, async (route) => {
    const response = await route.fetch();
    const body = await response.text();
    if (body.includes('__REACT_DEVTOOLS_GLOBAL_HOOK__')) await released;
    await route.fulfill({ response, body });
  });
  return { page: await context.newPage(), release };
}

describe('the first screen', () => {
  it('shows the sign-in screen before the renderer has loaded, and keeps a press on it', async () => {
    const { page, release } = await heldPage();
    const opened = await recordOpenedLinks(page);
    await page.goto(world.site.url);
    await page.getByTestId('korvi-sign-in').waitFor({ timeout: 15_000 });
    await page.getByTestId('korvi-log-in').click();
    expect(await page.getByTestId('sign-in-waiting').count()).toBe(0);
    release();
    await expect.poll(() => page.getByTestId('sign-in-waiting').textContent(), { timeout: 15_000 }).toContain('Finish logging in');
    expect(opened).toHaveLength(1);
    expect(page.url().startsWith(world.site.url)).toBe(true);
  });

  it('asks for the interface font while the page is read, before its first script has run', async () => {
    const { page, release } = await heldPage();
    release();
    const asked: string[] = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(world.site.url);
    await page.getByTestId('korvi-sign-in').waitFor({ timeout: 15_000 });
    const font = asked.findIndex((p) => /inter-tight.*\.woff2$/.test(p));
    const firstScript = asked.findIndex((p) => /\.js$/.test(p));
    expect(font).toBeGreaterThanOrEqual(0);
    expect(font).toBeLessThan(firstScript);
  });

  it('shows a signed-in user the connecting screen, never the sign-in screen, until the main screen', async () => {
    const { token } = (await world.backend.control('POST', '/__control/seed', { email: 'ada@example.com', display_name: 'Ada' })) as {
      token: string;
    };
    const { page, release } = await heldPage(token);
    await page.goto(world.site.url);
    await page.getByTestId('connecting').waitFor({ timeout: 15_000 });
    await page.evaluate(() => {
      new MutationObserver(() => {
        if (document.querySelector('[data-testid="korvi-sign-in"]')) document.body.dataset.sawSignIn = '1';
      }).observe(document, { childList: true, subtree: true });
    });
    release();
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
    expect(await page.evaluate(() => document.body.dataset.sawSignIn ?? '')).toBe('');
  });
});
