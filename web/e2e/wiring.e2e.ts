// The chat's tools in Chromium against the stand-in backend: the context meter and its summary, the
// "+" menu's submenus, projects and connectors, the files browser from the sidebar, the mode switch
// locked by what Korvi is working on, and the box that leaves room for Talk's captions.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let page: Page;
let token: string;
let allotmentId: string;
let notesId: string;

// Six messages of about 250 characters: a few per cent of a chat's memory, and two older than the
// four kept word for word.
const SAID = Array.from({ length: 6 }, (_, i) => `Point ${i + 1}: ${'the hedge along the north fence needs cutting back before spring. '.repeat(4).trim()}`);

async function call(method: string, path: string, body?: unknown): Promise<unknown> {
  const res = await fetch(`${backend.url}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.status === 204 ? null : res.json();
}

const chatRow = (title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title });
const composerBox = () => page.getByRole('textbox', { name: 'Message' });

// The first load may still be opening the empty chat it starts on, so the click is repeated until
// the chat asked for stays open.
async function openChat(title: string) {
  await until(`“${title}” to open`, async () => {
    if ((await page.getByTestId('chat-title').textContent()) === title) return true;
    await chatRow(title).getByText(title, { exact: true }).click();
    return false;
  });
}

// Answers from the backend can take a moment on a busy machine.
const SOON = { timeout: 15_000 };

beforeAll(async () => {
  world = await openWorld({}, ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--autoplay-policy=no-user-gesture-required']);
  ({ backend, site } = world);
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'robin@example.com',
    conversations: [
      { title: 'Garden notes', messages: SAID.map((content, i) => ({ role: i % 2 ? 'assistant' : 'user', content })) },
      { title: 'Paperwork' },
    ],
  })) as { token: string; conversation_ids: string[] };
  token = seeded.token;
  notesId = seeded.conversation_ids[0];
  allotmentId = ((await call('POST', '/v1/projects', { name: 'Allotment' })) as { id: string }).id;
  const context = await signedInContext(world, token, { viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
});

afterAll(async () => {
  await world?.close();
});

describe('the chat tools in Chromium', () => {
  // Each test starts from a freshly loaded page, so a menu or dialog left open cannot get in the way.
  beforeEach(async () => {
    await page.goto(site.url);
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  });

  it('shows how much memory a long chat uses, and Summarize now puts the summary after the older messages', async () => {
    await openChat('Garden notes');
    const meter = page.getByRole('button', { name: /^[\d.]+% of this chat's memory used/ });
    await meter.waitFor();
    await meter.click();
    await page.getByRole('menuitem', { name: 'Summarize now' }).click();
    await expect.poll(() => page.getByTestId('notice-line').textContent(), SOON).toMatch(/^Summarized the earlier messages — this chat now uses [\d.]+% of its memory\./);
    await expect.poll(() => meter.getAttribute('aria-label'), SOON).toMatch(/ · earlier messages summarized$/);

    const divider = page.locator('.summary-divider');
    await divider.waitFor();
    // It follows the second message, the last one the summary covers.
    expect(await divider.evaluate((el) => el.previousElementSibling?.textContent ?? '')).toContain('Point 2:');
    await divider.getByText('Earlier messages summarized').click();
    await divider.getByText('Korvi now remembers the messages above through this summary:').waitFor();
    expect(await divider.locator('.md').textContent()).toContain('You said: Point 1:');
  });

  it('offers Try again in a submenu when the + menu could not load, and moves the chat to a project', async () => {
    await openChat('Paperwork');
    await backend.control('POST', '/__control/faults', { method: 'GET', path: '/v1/plus', status: 503 });
    await page.getByRole('button', { name: 'Add to this chat' }).click();
    await page.getByRole('menuitem', { name: /^Skills/ }).click();
    const menu = page.getByRole('menu');
    await menu.getByRole('alert').filter({ hasText: "The menu couldn't load. Try again." }).waitFor();
    expect(await menu.getByText('Loading…').count()).toBe(0);

    await menu.getByRole('button', { name: 'Try again' }).click();
    await expect.poll(() => menu.getByRole('alert').count(), SOON).toBe(0);
    await menu.getByRole('switch', { name: 'Web search for this chat' }).waitFor();

    await menu.getByRole('button', { name: 'Skills', exact: true }).click();
    await menu.getByRole('menuitem', { name: /^Projects/ }).click();
    await menu.getByRole('menuitemradio', { name: 'Allotment' }).click();
    await expect
      .poll(async () => {
        const chats = (await call('GET', `/v1/conversations?project_id=${allotmentId}`)) as { title: string }[];
        return chats.map((c) => c.title);
      }, SOON)
      .toContain('Paperwork');
  });

  it('opens the skills library from the + menu', async () => {
    await page.getByRole('button', { name: 'Add to this chat' }).click();
    await page.getByRole('menuitem', { name: /^Skills/ }).click();
    await page.getByRole('menu').getByRole('button', { name: 'Manage skills…' }).click();
    await page.getByRole('dialog', { name: 'Skills' }).waitFor(SOON);
  });

  it('opens Settings at Connectors from the + menu', async () => {
    await page.getByRole('button', { name: 'Add to this chat' }).click();
    await page.getByRole('menuitem', { name: /^Connectors/ }).click();
    await page.getByRole('button', { name: 'View all connectors' }).click();
    await page.getByText('Apps and services Korvi can use').waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByText('Apps and services Korvi can use').count(), SOON).toBe(0);
  });

  it('lists an uploaded file under All files and deletes it for good', async () => {
    await openChat('Garden notes');
    await page.getByTestId('file-chooser').setInputFiles({ name: 'hedge-plan.txt', mimeType: 'text/plain', buffer: Buffer.from('Cut in March.\n') });
    await page.getByTestId('attachment-chip').filter({ hasText: 'hedge-plan.txt' }).waitFor();

    await page.getByTestId('sidebar').getByRole('button', { name: 'All files' }).click();
    const browserDialog = page.getByRole('dialog', { name: 'All files' });
    const row = browserDialog.getByTestId('files-row').filter({ hasText: 'hedge-plan.txt' });
    await row.waitFor();
    expect(await row.textContent()).toContain('Uploaded');

    await row.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog', { name: 'Delete “hedge-plan.txt”?' }).getByRole('button', { name: 'Delete' }).click();
    await browserDialog.getByText('No files here yet.').waitFor();
    await browserDialog.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => browserDialog.count(), SOON).toBe(0);
  });

  it('locks the mode switch while Korvi works on something in the chat, and its Stop names and ends it', async () => {
    // The stand-in runs nothing in the cloud; test control says what Korvi is working on here.
    const working = { kind: 'film', id: 'film-1', title: 'Making your film', stop: { method: 'POST', path: '/v1/films/film-1/stop' } };
    await backend.control('PUT', '/__control/cloud-working', { conversation_id: notesId, working });
    await openChat('Garden notes');
    const stop = page.getByRole('button', { name: 'Stop Making your film' });
    await stop.waitFor();
    expect(await page.getByRole('radio', { name: 'Stop to switch' }).count()).toBe(2);

    await stop.click();
    await page.getByRole('radio', { name: 'Agent mode' }).waitFor();
    expect(await page.getByRole('radio', { name: 'Agent mode' }).isEnabled()).toBe(true);
    expect(await call('GET', `/v1/cloud-activity/conversations/${notesId}/working`)).toEqual({ status: 200, data: { working: null } });
  });

  it('empties the box placeholder while Talk shows its captions', async () => {
    expect(await composerBox().getAttribute('placeholder')).toBe('Message Korvi');
    await page.getByTestId('talk-mic').click();
    await page.getByRole('button', { name: 'I understand' }).click();
    await expect.poll(() => composerBox().getAttribute('placeholder'), SOON).toBe('');
    await page.getByRole('button', { name: 'Back to typing' }).click();
    await expect.poll(() => composerBox().getAttribute('placeholder'), SOON).toBe('Message Korvi');
  });
});
