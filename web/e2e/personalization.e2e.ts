// Personalization and own keys in Chromium against the stand-in backend: a characteristic changed in
// Settings is saved, and a key added from the first-launch prompt makes its provider configured
// without the key ever reaching the page's storage.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext, userCall } from './world';

let backend: Backend;
let world: World;
let page: Page;
let call: ReturnType<typeof userCall>;

const SOON = { timeout: 15_000 };

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', { email: 'sam@example.com', conversations: [] })) as { token: string };
  call = userCall(world, seeded.token);
  // Korvi runs on the user's own AI accounts, and no key is saved yet; the other first-launch
  // questions (usage statistics, location) were answered before.
  await call('PUT', '/v1/settings/own-keys', { on: true });
  await call('PUT', '/v1/usage/settings', { on: false });
  await call('PUT', '/v1/settings/personalization', { location_asked: true });
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1400, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('personalization and own keys', () => {
  it('adds a key from the first-launch prompt and the provider counts as configured', async () => {
    const key = 'sk-ant-e2e-private-5150';
    const dialog = page.getByRole('dialog', { name: 'Add your AI keys' });
    await dialog.waitFor(SOON);
    const start = dialog.getByRole('button', { name: 'Start using Korvi' });
    expect(await start.isDisabled()).toBe(true);
    await dialog.getByLabel('Claude (Anthropic) — needed').fill(key);
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByText('Saved on this computer.').waitFor(SOON);
    await expect.poll(() => start.isDisabled(), SOON).toBe(false);
    const providers = (await call('GET', '/v1/providers')) as { provider: string; configured: boolean }[];
    expect(providers.find((p) => p.provider === 'anthropic')?.configured).toBe(true);
    expect(await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }) + document.body.innerHTML)).not.toContain(key);
    expect(backend.output.join('\n')).not.toContain(key);
    await start.click();
    await expect.poll(() => dialog.count(), SOON).toBe(0);
  });

  it('saves a changed characteristic and says so', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'personalization' })));
    const tab = page.getByTestId('personalization');
    await tab.waitFor(SOON);
    const warmth = tab.getByRole('group', { name: 'Warmth' });
    await warmth.getByRole('button', { name: 'More' }).click();
    await tab.getByRole('status').filter({ hasText: 'Saved' }).waitFor(SOON);
    expect(await warmth.getByRole('button', { name: 'More' }).getAttribute('aria-pressed')).toBe('true');
    const record = (await call('GET', '/v1/settings/personalization')) as Record<string, unknown>;
    expect(record.warmth).toBe('more');
  });
});
