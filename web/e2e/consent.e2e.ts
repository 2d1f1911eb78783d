// The AI-services notice in Chromium against the stand-in backend: the version the user saw while
// signing in is accepted without asking, and a newer text waits for their OK.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, answerFirstLaunch, openWorld } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let browser: Browser;
let context: BrowserContext;
let page: Page;

const line = () => page.getByTestId('ai-notice-line');

/** The notice as the backend holds it for the signed-in user. */
async function notice(): Promise<unknown> {
  const token = await page.evaluate(() => localStorage.getItem('korvi-auth-token'));
  const res = await fetch(`${backend.url}/v1/ai-consent`, { headers: { Authorization: `Bearer ${token}` } });
  return res.json();
}

async function acceptCalls(): Promise<number[]> {
  const { requests } = (await backend.control('GET', '/__control/requests')) as { requests: { method: string; path: string; status: number }[] };
  return requests.filter((r) => r.method === 'POST' && r.path === '/v1/ai-consent/accept').map((r) => r.status);
}

beforeAll(async () => {
  world = await openWorld();
  ({ backend, site, browser } = world);
  // The notice is about sending chats to AI services, so it only applies when answers come from the cloud.
  await backend.control('PUT', '/__control/ai', { mode: 'cloud' });
  context = await browser.newContext();
  await context.addInitScript((url) => window.localStorage.setItem('brenn-api-url', url), backend.url);
  page = await context.newPage();
});

afterAll(async () => {
  await world?.close();
});

describe('the AI-services notice in Chromium', () => {
  it('accepts the version seen while signing in, without asking', async () => {
    await page.goto(site.url);
    await page.getByTestId('ai-notice-signin').waitFor();
    const opened = context.waitForEvent('page');
    await page.getByTestId('korvi-log-in').click();
    const login = await opened;
    await login.getByLabel('E-mail').fill('lin@example.com');
    await login.getByLabel('Password').fill('correct horse battery');
    await login.getByRole('button', { name: 'Create account' }).click();
    await page.getByTestId('main-screen').waitFor({ timeout: 15_000 });
    await login.close();
    await answerFirstLaunch(page);
    await until('the seen version to be accepted', async () => (await acceptCalls()).includes(200));
    expect(await notice()).toEqual({ version: 1, needed: false });
    expect(await line().count()).toBe(0);
  });

  it('shows a newer text with "OK" and goes once it is accepted', async () => {
    await backend.control('PUT', '/__control/ai', { notice_version: 2 });
    // A reply refused for want of consent makes the page read the notice again.
    await backend.control('POST', '/__control/chat-scenarios', { name: 'consent_needed' });
    const composer = page.getByRole('textbox', { name: 'Message' });
    await composer.fill('Hello there');
    await composer.press('Enter');
    await line().waitFor();
    expect(await notice()).toEqual({ version: 2, needed: true });

    // Published again while the line is up: the OK to the older text is refused and the line reads
    // the newest one, which the next OK accepts.
    await backend.control('PUT', '/__control/ai', { notice_version: 3 });
    await backend.control('DELETE', '/__control/requests');
    await line().getByRole('button', { name: 'OK' }).click();
    await until('the older text to be refused', async () => (await acceptCalls()).includes(409));
    await until('the notice to be read again', async () => {
      const { requests } = (await backend.control('GET', '/__control/requests')) as { requests: { method: string; path: string }[] };
      return requests.some((r) => r.method === 'GET' && r.path === '/v1/ai-consent');
    });
    await line().getByRole('button', { name: 'OK' }).click();
    await line().waitFor({ state: 'detached' });
    expect(await acceptCalls()).toEqual([409, 200]);
    expect(await notice()).toEqual({ version: 3, needed: false });
  });
});
