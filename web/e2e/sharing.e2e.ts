// Sharing in Chromium: a chat is shared as a link, the link's page shows it, and the page's
// korvi://import link brings it back as a new chat through the shell's deep-link event.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let browser: Browser;
let context: BrowserContext;
let page: Page;

const composer = () => page.getByRole('textbox', { name: 'Message' });
const notice = () => page.getByTestId('notice-line');

/**
 * Plays the desktop shell's relay inside the page: it answers the bridge's ping, so the page
 * listens for deep links, and answers every command with nothing, except that `take_deep_link`
 * hands over the link stored under `e2e-pending-link` once.
 */
function fakeShell() {
  window.addEventListener('korvi-ping', (e) => e.preventDefault());
  window.addEventListener('korvi-invoke', (e) => {
    const req = JSON.parse((e as CustomEvent<string>).detail) as { id: number; cmd: string; args: unknown };
    if (req.cmd === 'share_items') sessionStorage.setItem('e2e-shared', JSON.stringify(req.args));
    let value: unknown = null;
    if (req.cmd === 'take_deep_link') {
      value = localStorage.getItem('e2e-pending-link');
      localStorage.removeItem('e2e-pending-link');
    }
    setTimeout(() => window.dispatchEvent(new CustomEvent('korvi-reply', { detail: JSON.stringify({ id: req.id, reply: { ok: true, value } }) })), 0);
  });
}

async function deepLink(link: string): Promise<void> {
  await page.evaluate((payload) => {
    window.dispatchEvent(new CustomEvent('korvi-native-event', { detail: { event: 'korvi-deep-link', payload } }));
  }, link);
}

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '20' });
  ({ backend, site, browser } = world);
  const seeded = (await backend.control('POST', '/__control/seed', { email: 'sam@example.com', display_name: 'Sam' })) as { token: string };
  context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.url });
  await context.addInitScript(
    ({ url, token }) => {
      window.localStorage.setItem('brenn-api-url', url);
      if (!window.localStorage.getItem('korvi-auth-token')) window.localStorage.setItem('korvi-auth-token', token);
    },
    { url: backend.url, token: seeded.token },
  );
  page = await context.newPage();
});

afterAll(async () => {
  await world?.close();
});

describe('sharing a chat and importing it back', () => {
  let link = '';
  let importLink = '';

  it('shares the chat as a link and copies it', async () => {
    await page.goto(site.url);
    await page.getByTestId('main-screen').waitFor();
    await composer().fill('Plan a picnic for Saturday');
    await composer().press('Enter');
    await page.locator('.message-row.assistant').filter({ hasText: "Korvi's built-in reply" }).waitFor();
    // Rows the page made itself are left out of a copy, so wait until the reload has given the
    // user's row its stored id as well.
    await expect
      .poll(() => page.locator('.message-row[data-message-id^="streaming-"], .message-row[data-message-id^="pending-"]').count())
      .toBe(0);

    await page.getByRole('button', { name: 'Copy chat' }).click();
    await expect.poll(() => notice().textContent()).toBe('Chat copied.');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(/^You: Plan a picnic for Saturday\n\nKorvi: This is Korvi's built-in reply/);

    await page.getByRole('button', { name: 'Share chat' }).click();
    const dialog = page.getByRole('dialog', { name: 'Share this chat as a link' });
    await dialog.getByText('2 of 2 messages').waitFor();
    await dialog.getByRole('button', { name: 'None' }).click();
    expect(await dialog.getByRole('button', { name: 'Create link' }).isDisabled()).toBe(true);
    await dialog.getByRole('button', { name: 'All' }).click();
    await dialog.getByRole('combobox').selectOption('7');
    await dialog.getByRole('button', { name: 'Create link' }).click();
    await dialog.getByText('Link copied.').waitFor();
    expect(await dialog.textContent()).toMatch(/Expires .* · 2 messages/);
    link = await dialog.getByRole('textbox', { name: 'Link' }).inputValue();
    expect(link).toMatch(/\/shared\/[A-Za-z0-9_-]{8,32}$/);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(link);
    await dialog.getByRole('button', { name: 'Done' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
  });

  it('opens the link: the page shows the snapshot and offers the import link', async () => {
    const shared = await context.newPage();
    const res = await shared.goto(link);
    expect(res?.status()).toBe(200);
    expect(await shared.textContent('body')).toContain('Plan a picnic for Saturday');
    importLink = (await shared.getByTestId('continue-in-korvi').getAttribute('href')) ?? '';
    expect(importLink).toMatch(/^korvi:\/\/import\?token=[A-Za-z0-9_-]{8,32}$/);
    await shared.close();
  });

  it('lists the link under Settings → Shared links with its view', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'shared' })));
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByRole('heading', { name: 'Chats and replies you shared' }).waitFor();
    const row = settings.getByTestId('shared-chat-links');
    await expect.poll(() => row.textContent()).toContain('1 view');
    await settings.getByRole('button', { name: 'Done' }).click();
  });

  it('imports the chat back through the deep-link event of the shell', async () => {
    await context.addInitScript(fakeShell);
    await page.reload();
    await page.getByTestId('main-screen').waitFor();
    // A link whose token is too short asks nothing.
    await deepLink('korvi://import?token=short12');
    await deepLink(importLink);
    const ask = page.getByTestId('import-ask');
    await ask.waitFor();
    expect(await ask.count()).toBe(1);
    await ask.getByRole('button', { name: 'Add chat' }).click();
    await expect.poll(() => notice().textContent()).toBe('“Plan a picnic for Saturday” is now a new chat. Nothing you do here changes the original.');
    await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('Plan a picnic for Saturday');
    await page.locator('.message-row.user').filter({ hasText: 'Plan a picnic for Saturday' }).waitFor();
  });

  it('hands a reply to the share sheet with its text', async () => {
    const reply = page.locator('.message-row.assistant').last();
    await reply.getByRole('button', { name: 'Share this reply' }).click();
    await page.getByRole('menuitem', { name: 'Share…' }).click();
    const args = JSON.parse(await until('the share sheet call', async () => (await page.evaluate(() => sessionStorage.getItem('e2e-shared'))) ?? undefined)) as {
      text: string;
      files: unknown[];
      x: number;
      y: number;
    };
    expect(args.text).toContain("Korvi's built-in reply");
    expect(args.files).toEqual([]);
    expect(args.y).toBeGreaterThan(0);
  });

  it('takes a link that arrived before the page was listening, once', async () => {
    await page.evaluate((l) => localStorage.setItem('e2e-pending-link', l), importLink);
    await page.reload();
    const ask = page.getByTestId('import-ask');
    await ask.waitFor();
    await ask.getByRole('button', { name: 'Not now' }).click();
    await expect.poll(() => ask.count()).toBe(0);
    await page.reload();
    await page.getByTestId('main-screen').waitFor();
    await page.waitForTimeout(500);
    expect(await ask.count()).toBe(0);
  });
});
