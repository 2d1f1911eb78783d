// The guided tour in Chromium against the stand-in backend: asked for in the chat box, steered with
// its buttons and typed commands, and quit, leaving one usage record of how far the user got.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { until } from './harness';
import { seededPage } from './chatPage';
import { type World, openWorld, userCall } from './world';

let world: World;
let page: Page;
let call: ReturnType<typeof userCall>;

const composer = () => page.getByRole('textbox', { name: 'Message' });
const progress = () => page.getByTestId('tour-progress').textContent();

async function type(text: string): Promise<void> {
  await composer().fill(text);
  await composer().press('Enter');
}

beforeAll(async () => {
  world = await openWorld();
  await world.backend.control('PUT', '/__control/first-run', { home_connected: true });
  ({ page } = await seededPage(world, 'tess@example.com', []));
  call = userCall(world, (await page.evaluate(() => localStorage.getItem('korvi-auth-token'))) ?? '');
  await call('PUT', '/v1/usage/settings', { on: true });
});

afterAll(async () => {
  await world?.close();
});

describe('the guided tour in Chromium', () => {
  it('starts from a typed request, walks three steps and is quit', async () => {
    await type('Give me the tour');
    const layer = page.getByRole('dialog', { name: 'Guided tour' });
    await layer.waitFor();
    expect(await composer().inputValue()).toBe('');
    // This desktop has no Apple apps step; a connected home platform adds the home step.
    expect(await progress()).toBe('Step 1 of 14');
    await page.getByTestId('tour-ring').waitFor();
    expect(await page.getByTestId('tour-caption').textContent()).toMatch(/^This is the chat box\./);

    await layer.getByRole('button', { name: 'Next' }).click();
    await until('step 2', async () => (await progress()) === 'Step 2 of 14');
    await type('okay korvi, next');
    await until('step 3', async () => (await progress()) === 'Step 3 of 14');
    expect(await layer.getByRole('heading').textContent()).toBe('Talk');
    expect(await composer().inputValue()).toBe('');

    await layer.getByTestId('tour-quit').click();
    await layer.waitFor({ state: 'detached' });
    const runs = await until('the tour usage record', async () => {
      const { events } = (await call('GET', '/v1/usage/recent')) as { events: { name: string; props: unknown }[] };
      const found = events.filter((e) => e.name === 'tour.run');
      return found.length > 0 && found;
    });
    expect(runs.map((e) => e.props)).toEqual([{ outcome: 'quit', steps: 14, seen: 3, voice: true }]);
  });

  it('opens Settings at the steps about them, closes what it opened, and ends on Escape', async () => {
    await page.getByTestId('settings-menu').click();
    await page.getByRole('menuitem', { name: 'Take a tour' }).click();
    const layer = page.getByRole('dialog', { name: 'Guided tour' });
    await layer.waitFor();
    for (let i = 0; i < 8; i++) await type('skip');
    await until('the connectors step', async () => (await progress()) === 'Step 9 of 14');
    const settings = page.getByRole('dialog', { name: 'Settings' });
    const selected = () => settings.getByRole('tab', { selected: true }).textContent();
    await until('Settings at Connectors', async () => (await settings.count()) === 1 && (await selected()) === 'Connectors');
    await page.getByTestId('tour-ring').waitFor();

    await layer.getByRole('button', { name: 'Next' }).click();
    expect(await layer.getByRole('heading').textContent()).toBe('Your home');
    await settings.waitFor({ state: 'detached' });
    await layer.getByRole('button', { name: 'Next' }).click();
    await until('Settings at Privacy', async () => (await settings.count()) === 1 && (await selected()) === 'Privacy');
    await layer.getByRole('button', { name: 'Next' }).click();
    await until('Settings at Memory', async () => (await selected()) === 'Memory');

    await page.keyboard.press('Escape');
    await layer.waitFor({ state: 'detached' });
    await settings.waitFor({ state: 'detached' });
  });
});
