// The workspace panel in Chromium against the stand-in backend: the header toggle shows it as a
// column beside the chat in a wide window and as a drawer with a scrim in a narrow one, and each of
// its ways of closing hides it.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type World, openWorld, signedInContext } from './world';

let world: World;
let page: Page;

const panel = () => page.getByTestId('workspace-panel');
const scrim = () => page.getByTestId('workspace-scrim');
const toggle = (name: 'Show workspace' | 'Hide workspace') => page.getByRole('button', { name, exact: true });

beforeAll(async () => {
  world = await openWorld();
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: 'wren@example.com',
    conversations: [{ title: 'Garden plans', messages: [{ role: 'user', content: 'Which herbs grow in shade?' }] }],
  })) as { token: string };
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('the workspace panel in Chromium', () => {
  it('opens beside the chat in a wide window and closes from the header and from its own button', async () => {
    await page.setViewportSize({ width: 1500, height: 900 });
    await toggle('Show workspace').click();
    await panel().waitFor();
    expect(await scrim().count()).toBe(0);
    // A column: the chat keeps its room to the left of the panel.
    const [chat, side] = await Promise.all([page.locator('.chat-column').boundingBox(), panel().boundingBox()]);
    expect(side!.x).toBeGreaterThanOrEqual(chat!.x + chat!.width - 1);
    await toggle('Hide workspace').click();
    await panel().waitFor({ state: 'detached' });
    await toggle('Show workspace').click();
    await panel().getByRole('button', { name: 'Close workspace' }).click();
    await panel().waitFor({ state: 'detached' });
  });

  it('lies over the chat as a drawer in a narrow window, and its scrim and Escape close it', async () => {
    await page.setViewportSize({ width: 900, height: 800 });
    await toggle('Show workspace').click();
    await panel().waitFor();
    await scrim().waitFor();
    expect(await panel().evaluate((el) => getComputedStyle(el).position)).toBe('fixed');
    // The scrim is under the drawer: a press beside the drawer lands on it and closes the panel.
    await page.mouse.click(20, 400);
    await panel().waitFor({ state: 'detached' });
    expect(await scrim().count()).toBe(0);
    await toggle('Show workspace').click();
    await panel().waitFor();
    await page.keyboard.press('Escape');
    await panel().waitFor({ state: 'detached' });
  });

  it('opens itself when a file is asked to be viewed', async () => {
    await page.setViewportSize({ width: 1500, height: 900 });
    expect(await panel().count()).toBe(0);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', id: 'none', name: 'notes.txt' } })));
    await panel().waitFor();
    expect(await panel().getByRole('heading', { level: 2 }).textContent()).toBe('Preview');
  });
});
