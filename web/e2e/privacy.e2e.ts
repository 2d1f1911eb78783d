// Privacy in Chromium against the stand-in backend: a new account meets the first-launch questions
// one after another (usage statistics, its chats, location), the location it allows becomes a city
// on this computer, and the Privacy tab shows that city and exports the account into Downloads.

import { mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext, userCall } from './world';

let backend: Backend;
let world: World;
let page: Page;
let call: ReturnType<typeof userCall>;
const downloads = mkdtempSync(join(tmpdir(), 'korvi-privacy-'));

beforeAll(async () => {
  world = await openWorld({ KORVI_API_DOWNLOADS_DIR: downloads });
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'new@example.com',
    first_launch: true,
    conversations: [{ title: 'Trip', messages: [{ role: 'user', content: 'Trains to Lyon.' }] }],
  })) as { token: string };
  call = userCall(world, seeded.token);
  await backend.control('PUT', '/__control/ai', { mode: 'cloud' });
  // The page's own geolocation, granted with a fixed position in the centre of Paris.
  const context = await signedInContext(world, seeded.token, {
    viewport: { width: 1280, height: 860 },
    permissions: ['geolocation'],
    geolocation: { latitude: 48.855, longitude: 2.348 },
  });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('privacy for a new account', () => {
  it('asks about usage, then the chats, then the location, and finds the city', async () => {
    const usage = page.getByTestId('usage-choice');
    await usage.getByText('Help improve Korvi?').waitFor();
    expect(await page.getByTestId('sync-choice').count()).toBe(0);
    await usage.getByRole('button', { name: "Don't share" }).click();

    const sync = page.getByTestId('sync-choice');
    await sync.waitFor();
    expect(await page.getByTestId('location-ask').count()).toBe(0);
    await sync.getByTestId('sync-keep').click();

    const ask = page.getByTestId('location-ask');
    await ask.getByText('Let Korvi use your approximate location?').waitFor();
    await ask.getByRole('button', { name: 'Allow' }).click();
    await expect.poll(() => ask.count(), { timeout: 15_000 }).toBe(0);

    expect(((await call('GET', '/v1/usage/settings')) as { choice: unknown }).choice).toBe('off');
    const saved = (await call('GET', '/v1/settings/personalization')) as Record<string, unknown>;
    expect(saved).toMatchObject({
      approx_location: true,
      location_asked: true,
      location_status: 'ok',
      location_place: { city: 'Paris', country: 'FR', source: 'browser' },
    });
    await page.reload();
    await page.getByTestId('main-screen').waitFor();
    await page.getByTestId('chat-list').waitFor();
    expect(await page.locator('[data-testid="usage-choice"], [data-testid="sync-choice"], [data-testid="location-ask"]').count()).toBe(0);
  });

  it('shows the city on the Privacy tab and exports the account as a zip in Downloads', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'privacy' })));
    const section = page.getByTestId('section-privacy');
    await section.getByText(/Right now: Paris, FR\./).waitFor();
    await section.getByRole('button', { name: 'Export my data' }).click();
    await section.getByText(/Saved "Korvi export\.zip" to your/).waitFor();
    await until('the zip', async () => readdirSync(downloads).includes('Korvi export.zip'));
  });
});
