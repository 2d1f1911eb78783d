// Google and site connectors with the stand-in backend in Chromium: the one-time Google client,
// an account signed in through the fake sign-in page and given one more product, and a WordPress
// site connected over https and tested.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { type World, openWorld, recordOpenedLinks, signedInContext } from './world';

let world: World;
let page: Page;
let settings: Locator;
let opened: string[] = [];

// Finishes the sign-in the page sent the browser to, as the user would in another tab.
async function finishSignIn(count: number) {
  await expect.poll(() => opened.length).toBe(count);
  expect(opened[count - 1]).toContain('/_fake/authorize?state=');
  const signIn = await page.context().newPage();
  await signIn.goto(opened[count - 1]);
  await signIn.getByRole('heading', { name: "You're connected" }).waitFor();
  await signIn.close();
}

beforeAll(async () => {
  world = await openWorld();
  const { token } = (await world.backend.control('POST', '/__control/seed', { email: 'gi@example.com', conversations: [] })) as { token: string };
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  opened = await recordOpenedLinks(page);
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await page.getByTestId('settings-menu').click();
  await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
  settings = page.getByRole('dialog', { name: 'Settings' });
  await settings.getByRole('tab', { name: 'Connectors' }).click();
});

afterAll(async () => {
  await world?.close();
});

describe('Google and site connectors in Chromium', () => {
  it('sets up the Google client, connects an account and adds a product to it', async () => {
    const card = settings.locator('section.google-card');
    await card.getByLabel('Client ID').fill('123-e2e.apps.googleusercontent.com');
    await card.getByLabel('Client secret').fill('GOCSPX-e2e-secret');
    await card.getByRole('button', { name: 'Save on this computer' }).click();
    await card.getByRole('button', { name: 'Connect Google' }).click();
    await finishSignIn(1);
    const account = card.locator('.google-account', { hasText: 'gi@example.com' });
    await account.getByText('Gmail · Calendar · Drive & Docs · Contacts').waitFor({ timeout: 15_000 });
    expect(await page.content()).not.toContain('GOCSPX-e2e-secret');

    await account.getByRole('button', { name: 'Add products' }).click();
    await account.getByRole('checkbox', { name: /YouTube/ }).check();
    await account.getByRole('button', { name: 'Continue in the browser' }).click();
    await finishSignIn(2);
    await account.getByText('Gmail · Calendar · Drive & Docs · Contacts · YouTube').waitFor({ timeout: 15_000 });
  });

  it('connects a WordPress site over https and tests it', async () => {
    const card = settings.locator('section.site-card', { has: page.locator('strong', { hasText: /^WordPress \+ WooCommerce$/ }) });
    await card.getByRole('button', { name: 'Connect a WordPress site' }).click();
    await card.getByLabel('Site address').fill('http://blog.example.com');
    await card.getByText('Korvi only connects over https://.').waitFor();
    await card.getByLabel('Site address').fill('blog.example.com/');
    await card.getByLabel('WordPress username').fill('gi');
    await card.getByLabel('Application Password').fill('abcd efgh ijkl mnop qrst uvwx');
    await card.getByRole('button', { name: 'Save on this computer and connect' }).click();
    const row = card.locator('.site-row', { hasText: 'blog.example.com' });
    await row.getByText('https://blog.example.com · WordPress · Yoast SEO').waitFor();
    await card.getByText('1 site', { exact: true }).waitFor();
    await row.getByRole('button', { name: 'Test' }).click();
    await row.getByText('Checked just now: it answers.').waitFor();
  });
});
