// Picture and video jobs in Chromium against the stand-in: a reply leaves an estimate card, Make it
// starts the job, the result card arrives in the chat, a picture copies to the clipboard as a PNG,
// and a cloud video's card follows the job to its end.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import type { Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;

const composer = () => page.getByRole('textbox', { name: 'Message' });

async function askWithCard(text: string, card: Record<string, unknown>): Promise<void> {
  await page.getByTestId('new-chat').click();
  await backend.control('POST', '/__control/chat-scenarios', { name: 'card', card });
  await composer().fill(text);
  await composer().press('Enter');
}

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '100' });
  backend = world.backend;
  const { token } = (await backend.control('POST', '/__control/seed', { email: 'ines@example.com', conversations: [] })) as { token: string };
  context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: world.site.url });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await composer().waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('picture and video jobs in Chromium', () => {
  it('makes pictures from an approved estimate and copies one as a PNG', async () => {
    await askWithCard('Draw a lighthouse', { type: 'image_estimate', title: 'Lighthouse', count: 2, size: '512', status: 'waiting' });
    const estimate = page.getByTestId('image-estimate');
    expect(await estimate.textContent()).toContain('2 images at 512 px');
    await estimate.getByRole('button', { name: 'Make it' }).click();

    const result = page.getByTestId('image-result');
    await result.waitFor({ timeout: 15_000 });
    await result.getByRole('button', { name: 'Select picture-2.png' }).click();
    await result.getByRole('button', { name: 'Copy image' }).click();
    await result.getByText('Image copied.').waitFor({ timeout: 10_000 });
    const copied = await page.evaluate(async () => (await navigator.clipboard.read())[0]?.types ?? []);
    expect(copied).toContain('image/png');
  });

  it('follows a cloud video through its stages to the finished clip', async () => {
    await askWithCard('Make a clip of waves', { type: 'video_estimate', source: 'cloud', title: 'Waves', seconds: 5, status: 'waiting' });
    const estimate = page.getByTestId('video-estimate');
    expect(await estimate.textContent()).toContain('5 seconds · with sound');
    await estimate.getByRole('button', { name: 'Make it' }).click();
    await estimate.getByText('Finished. The video is below.').waitFor({ timeout: 30_000 });
    const result = page.getByTestId('video-result');
    await result.waitFor({ timeout: 15_000 });
    expect(await result.textContent()).toContain("Saved in this chat's files.");
  });
});
