// The films studio in Chromium against the stand-in: Films opens from the sidebar, a new film's
// script is written, approving the shot list moves the film to its look, and choosing a look
// moves it on to the cast.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import type { Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

const EMAIL = 'ada@example.com';
let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '100' });
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: EMAIL,
    conversations: [{ title: 'Hello', messages: [{ role: 'user', content: 'Hello.' }] }],
  })) as { token: string };
  await backend.control('PUT', '/__control/films', { email: EMAIL, polls: 1, max_seconds: 120 });
  context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('the films studio in Chromium', () => {
  it('makes a film and moves it on stage by stage as each is approved', async () => {
    await page.getByRole('button', { name: 'Films' }).click();
    const dialog = page.getByTestId('films-dialog');
    await dialog.getByText('No films yet.', { exact: false }).waitFor({ timeout: 10_000 });
    await dialog.getByRole('button', { name: 'New film' }).click();
    const lengths = await dialog.getByRole('combobox').first().locator('option').allTextContents();
    expect(lengths).toEqual(['15 seconds', '30 seconds', '1 minute', '2 minutes']);
    await dialog.getByPlaceholder("A lighthouse keeper waits out a storm and finds he isn't alone").fill('A keeper waits out a storm');
    await dialog.getByRole('button', { name: 'Write the script' }).click();

    const studio = dialog.getByTestId('film-studio');
    await studio.getByRole('textbox', { name: 'Shot 2 Action' }).waitFor({ timeout: 15_000 });
    expect(await studio.getByRole('tab', { selected: true }).textContent()).toContain('Script');
    await studio.getByRole('button', { name: 'Approve the shot list' }).click();

    await studio.getByRole('button', { name: 'Use this look' }).first().waitFor({ timeout: 15_000 });
    expect(await studio.getByRole('tab', { selected: true }).textContent()).toContain('Look');
    expect(await studio.getByRole('tab', { name: /Script/ }).getAttribute('data-state')).toBe('done');
    await studio.getByRole('button', { name: 'Use this look' }).first().click();

    await studio.getByRole('button', { name: 'Make options' }).waitFor({ timeout: 15_000 });
    expect(await studio.getByRole('tab', { selected: true }).textContent()).toContain('Cast');
    await studio.getByRole('button', { name: 'Make options' }).click();
    await studio.getByRole('button', { name: 'Pick option 1 for Keeper' }).click({ timeout: 15_000 });
    await studio.getByText('Locked', { exact: true }).waitFor({ timeout: 10_000 });

    await studio.getByRole('button', { name: 'Close', exact: true }).click();
    await dialog.getByTestId('film-tile').getByText('Cast', { exact: false }).waitFor({ timeout: 10_000 });
  });
});
