// Agent work in Chromium against the stand-in backend's scripted run: its steps appear live under
// the reply with a working strip, Stop ends it, and a file it made opens in the viewer and saves
// into the download folder under a name of its own each time.

import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext } from './world';

const EMAIL = 'ada@example.com';
const downloads = mkdtempSync(join(tmpdir(), 'korvi-downloads-'));
let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;

interface RunStarted {
  run_id: string;
  task_ids: string[];
  set_id: string;
  message_id: string;
}

const chatRow = (title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title });

const openId = () => page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('korvi-active-conversation-id'))?.[1]);

async function openChat(title: string): Promise<string> {
  const before = await openId();
  await chatRow(title).locator('.chat-row-main').click();
  return until(`the chat ${title}`, async () => {
    const id = await openId();
    return id !== before && id;
  });
}

/** Starts the scripted run in a chat while another one is open, then opens that chat to see it. */
async function startRun(title: string, elsewhere: string, options: Record<string, unknown>): Promise<RunStarted> {
  const chat = await openChat(title);
  await openChat(elsewhere);
  const run = (await backend.control('POST', '/__control/agent-run', { email: EMAIL, conversation_id: chat, ...options })) as RunStarted;
  await chatRow(title).locator('.chat-row-main').click();
  await page.locator(`.message-row[data-message-id="${run.message_id}"]`).waitFor();
  return run;
}

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '100', KORVI_API_DOWNLOADS_DIR: downloads });
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: EMAIL,
    conversations: [
      { title: 'Quarter numbers', messages: [{ role: 'user', content: 'Put together the quarterly summary.' }] },
      { title: 'Board pack', messages: [{ role: 'user', content: 'Write the summary for the board.' }] },
    ],
  })) as { token: string };
  await backend.control('PUT', '/__control/ai', { mode: 'cloud' });
  context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  // Cloud mode first asks what to do with the chats already on this computer: keep them.
  const question = page.getByTestId('sync-choice');
  await question.waitFor({ timeout: 15_000 });
  await question.getByTestId('sync-keep').click();
  await question.waitFor({ state: 'detached' });
});

afterAll(async () => {
  await world?.close();
  rmSync(downloads, { recursive: true, force: true });
});

describe('a scripted agent run in Chromium', () => {
  it('shows its steps live with a working strip, and Stop ends it', async () => {
    const run = await startRun('Quarter numbers', 'Board pack', { hold: true, tick_ms: 250, files: 2, fail: false });

    const feed = page.locator(`section.activity[data-run="agent:${run.run_id}"]`);
    await feed.waitFor({ timeout: 20_000 });
    await until('the build step', async () => (await feed.textContent())?.includes('Build the project'));
    await until('a step drawn while it runs', async () => (await feed.locator('.step-row.live').count()) > 0 || (await feed.locator('.step-group').count()) > 0);
    const strip = page.getByTestId('working-strip');
    await strip.waitFor();
    expect(await strip.textContent()).toMatch(/Working.*for \d+s/);

    // The composer's Stop ends what the chat's working record names: the run.
    await page.getByRole('button', { name: 'Stop Put together the quarterly summary' }).click();
    await expect.poll(() => strip.count(), { timeout: 20_000 }).toBe(0);
    await until('the stopped timer', async () => /^Stopped after/.test((await feed.locator('.activity-timer').textContent()) ?? ''), 20_000);
    expect(await feed.getAttribute('class')).toBe('activity');
  });

  it('opens a file it made in the viewer and saves it under a unique name each time', async () => {
    await startRun('Board pack', 'Quarter numbers', { files: 1, fail: false, tick_ms: 100 });
    const card = page.getByTestId('file-card').filter({ hasText: 'Summary.md' }).first();
    await card.waitFor({ timeout: 30_000 });
    await card.getByRole('button', { name: 'View' }).click();
    const viewer = page.getByTestId('file-viewer');
    await viewer.waitFor();
    expect(await viewer.getAttribute('aria-label')).toBe('Viewing Summary.md');
    await viewer.locator('.viewer-text, .viewer-frame, .viewer-markdown').first().waitFor();

    const saved: string[] = [];
    for (let i = 0; i < 2; i++) {
      await viewer.getByRole('button', { name: 'Download' }).click();
      const line = await until('the saved line', async () => {
        const text = (await viewer.getByRole('status').textContent().catch(() => '')) ?? '';
        return text.startsWith('Saved to Downloads as') && !saved.includes(text) ? text : false;
      });
      saved.push(line);
    }
    const names = saved.map((s) => s.replace('Saved to Downloads as ', ''));
    expect(new Set(names).size).toBe(2);
    expect(names[1]).toMatch(/^Summary \(\d+\)\.md$/);
    for (const name of names) expect(existsSync(join(downloads, name))).toBe(true);
    expect(readdirSync(downloads).filter((n) => n.startsWith('Summary'))).toHaveLength(2);
  });
});
