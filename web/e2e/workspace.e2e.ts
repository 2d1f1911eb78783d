// The workspace panel in Chromium against the stand-in backend: the header toggle shows it as a
// column beside the chat in a wide window and as a drawer with a scrim in a narrow one, each of its
// ways of closing hides it, and while an agent run of the chat works it shows the run's live output.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type World, openWorld, signedInContext } from './world';

let world: World;
let page: Page;
let token: string;
let chatId: string;

const panel = () => page.getByTestId('workspace-panel');
const scrim = () => page.getByTestId('workspace-scrim');
const toggle = (name: 'Show workspace' | 'Hide workspace') => page.getByRole('button', { name, exact: true });

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '100' });
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: 'wren@example.com',
    conversations: [{ title: 'Garden plans', messages: [{ role: 'user', content: 'Which herbs grow in shade?' }] }],
  })) as { token: string; conversation_ids: string[] };
  token = seeded.token;
  chatId = seeded.conversation_ids[0];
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

  it("shows the live output of the chat's agent run while it works, and goes back when it stops", async () => {
    await page.setViewportSize({ width: 1500, height: 900 });
    await page.getByTestId('chat-row').filter({ hasText: 'Garden plans' }).locator('.chat-row-main').click();
    await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('Garden plans');
    const run = (await world.backend.control('POST', '/__control/agent-run', {
      email: 'wren@example.com',
      conversation_id: chatId,
      title: 'Plan the shade bed',
      files: 1,
      fail: false,
      hold: true,
      tick_ms: 100,
    })) as { run_id: string };
    if ((await panel().count()) === 0) await toggle('Show workspace').click();
    const output = panel().getByTestId('live-output');
    await output.waitFor({ timeout: 30_000 });
    expect(await panel().getByRole('heading', { level: 2 }).textContent()).toBe('Live output');
    expect(await output.locator('.pill').textContent()).toBe('Agent');
    expect(await output.locator('.live-status').textContent()).toContain('“Plan the shade bed”…');
    // The log fills from the run's events.
    await output.locator('.live-log li time').first().waitFor({ timeout: 20_000 });
    const stopped = await fetch(`${world.backend.url}/v1/tasks/${run.run_id}/stop`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    expect(stopped.ok).toBe(true);
    await output.waitFor({ state: 'detached', timeout: 30_000 });
    expect(await panel().getByRole('heading', { level: 2 }).textContent()).toBe('Workspace');
  });
});
