// Social posting and messaging in Chromium against the stand-in backend: a post Korvi prepared in a
// chat goes out only to the platforms the user keeps ticked, and a messaging platform connects
// through the fake sign-in page.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, recordOpenedLinks, signedInContext } from './world';

let backend: Backend;
let world: World;
let page: Page;
let opened: string[] = [];

const composer = () => page.getByRole('textbox', { name: 'Message' });

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  const { token } = (await backend.control('POST', '/__control/seed', { email: 'noor@example.com', conversations: [] })) as { token: string };
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  opened = await recordOpenedLinks(page);
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await composer().waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('social posts and messaging in Chromium', () => {
  it('posts a prepared post only to the platforms left ticked', async () => {
    await page.getByTestId('new-chat').click();
    await backend.control('POST', '/__control/chat-scenarios', { name: 'social_post' });
    await composer().fill('Post our spring hours everywhere');
    await composer().press('Enter');

    await page.locator('.social-summary').filter({ hasText: 'Prepared a post for X, Instagram, TikTok, LinkedIn — it waits for your OK.' }).waitFor();
    const card = page.getByTestId('social-post-approval');
    await card.waitFor();
    const linkedin = card.locator('.social-draft.platform-linkedin').getByRole('checkbox');
    expect(await linkedin.isDisabled()).toBe(true);
    await card.getByRole('button', { name: 'Post to X, Instagram and TikTok drafts' }).waitFor();
    await card.locator('.social-draft.platform-instagram').getByRole('checkbox').uncheck();
    await card.getByRole('button', { name: 'Post to X and TikTok drafts' }).click();

    await page.locator('.message-row.assistant').filter({ hasText: 'Posted to X and TikTok drafts.' }).waitFor();
    await expect.poll(() => card.count()).toBe(0);
  });

  it('connects Microsoft Teams through the browser sign-in', async () => {
    await page.getByTestId('settings-menu').click();
    await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByRole('tab', { name: 'Connectors' }).click();
    const teams = settings.locator('.messaging-card[data-platform="teams"]');
    await teams.getByRole('checkbox', { name: /Also read channel messages/ }).check();
    await teams.getByRole('button', { name: 'Connect Microsoft Teams' }).click();
    await teams.getByText('Waiting for you to finish signing in in the browser…').waitFor();
    await expect.poll(() => opened.length).toBe(1);

    const signIn = await page.context().newPage();
    await signIn.goto(opened[0]);
    await signIn.getByRole('heading', { name: "You're connected" }).waitFor();
    await signIn.close();
    await teams.getByText('Kim Tester (Contoso) · chats and channels').waitFor({ timeout: 10_000 });
    expect(await teams.locator('.status-pill').textContent()).toBe('Connected');
  });
});
