// The cloud browser in Chromium against the stand-in's session: Start on the chat's plan card opens
// the browser in the workspace panel, pictures stream in, the person takes over, clicks and types
// into the page, hands back, and stops it (a stop that fails first leaves it running).

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { chatRow, openChat, seededPage } from './chatPage';
import { type World, openWorld } from './world';

const EMAIL = 'ada@example.com';
let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;

interface Session {
  inputs: { t: string; x?: number; y?: number; w?: number; h?: number; text?: string }[];
  views: { width: number; height: number; dpr: number }[];
}

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  ({ context, page } = await seededPage(world, EMAIL, [
    { title: 'Dinner plans', messages: [{ role: 'user', content: 'Book a table for two on Friday.' }] },
    { title: 'Other chat', messages: [{ role: 'user', content: 'Hello.' }] },
  ]));
});

afterAll(async () => {
  await context?.close();
  await world?.close();
});

describe('the cloud browser in Chromium', () => {
  it("starts from its card, streams pictures, takes the person's clicks and typing, and stops", async () => {
    const chat = await openChat(page, 'Dinner plans');
    await openChat(page, 'Other chat');
    const made = (await backend.control('POST', '/__control/cloud-browser', { email: EMAIL, conversation_id: chat, host: 'tables.example' })) as { task_id: string };
    const session = () => backend.control('GET', `/__control/cloud-browser?task_id=${made.task_id}`) as Promise<Session>;
    await chatRow(page, 'Dinner plans').locator('.chat-row-main').click();

    const card = page.getByTestId('browser-plan-card');
    await card.getByText('Starts at tables.example').waitFor({ timeout: 15_000 });
    await card.getByRole('button', { name: 'Start' }).click();
    await card.getByText("Started. Watch it in the Korvi's browser panel.").waitFor();

    const view = page.getByTestId('cloud-browser-view');
    await page.getByRole('tab', { name: 'Browser 1' }).waitFor({ timeout: 10_000 });
    const picture = view.getByRole('img');
    await picture.waitFor({ timeout: 10_000 });
    const first = await picture.getAttribute('src');
    expect(first).toMatch(/^data:image\/png;base64,/);
    await view.getByText('tables.example').first().waitFor();
    // The picture area's size reached the backend as a report it accepts.
    const reported = await until('a viewport report', async () => (await session()).views.at(-1));
    expect(reported.width).toBeGreaterThanOrEqual(320);

    await view.getByRole('button', { name: 'Take over' }).click();
    await view.getByRole('button', { name: 'Hand back to Korvi' }).waitFor();
    await view.getByText("You're in control. Click, scroll and type in the picture. Korvi waits until you hand back.").waitFor();
    const box = (await picture.boundingBox())!;
    // A quarter across and two fifths down the shown picture is (50, 50) on the 200 by 125 page picture.
    await page.mouse.click(box.x + box.width * 0.25, box.y + box.height * 0.4);
    await page.keyboard.type('hi');
    await page.keyboard.press('Enter');
    const inputs = await until('the click and the typing', async () => {
      const got = (await session()).inputs;
      return got.some((e) => e.t === 'key') && got;
    });
    expect(inputs[0]).toMatchObject({ t: 'click', x: 50, y: 50, w: 200, h: 125 });
    expect(inputs.filter((e) => e.t === 'type').map((e) => e.text).join('')).toBe('hi');
    await until('a new picture with the click in it', async () => (await picture.getAttribute('src')) !== first);

    await view.getByRole('button', { name: 'Hand back to Korvi' }).click();
    await view.getByRole('button', { name: 'Take over' }).waitFor();

    await backend.control('POST', '/__control/faults', { method: 'POST', path: '/v1/cloudbrowser/{session:seg}/{action:seg}', status: 503 });
    await view.getByRole('button', { name: 'Stop' }).click();
    await view.getByRole('alert').waitFor();
    expect(await view.getByText('The browser session has ended.').count()).toBe(0);

    await view.getByRole('button', { name: 'Stop' }).click();
    await view.getByText('The browser session has ended.').waitFor();
    await page.getByRole('tab', { name: 'Browser 1 (ended)' }).waitFor();
    expect(await picture.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
  });
});
