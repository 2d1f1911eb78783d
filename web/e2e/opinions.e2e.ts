// Second opinions in Chromium against the stand-in backend: another AI's answer streams in under a
// reply, and the next provider is offered once it is done.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type World, openWorld, signedInContext } from './world';

let world: World;
let page: Page;

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '400' });
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: 'lee@example.com',
    conversations: [
      {
        title: 'Peru trip',
        messages: [
          { role: 'user', content: 'What is the capital of Peru?' },
          { role: 'assistant', content: 'Lima is the capital of Peru.' },
        ],
      },
    ],
  })) as { token: string };
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('second opinions in Chromium', () => {
  it('streams another AI answer under the reply and then offers the next one', async () => {
    await page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: 'Peru trip' }).locator('.chat-row-main').click();
    const reply = page.locator('.message-row').filter({ hasText: 'Lima is the capital of Peru.' });
    await reply.getByRole('button', { name: 'Get a second opinion' }).click();
    const card = page.getByRole('region', { name: 'Second opinion · ChatGPT' });
    await card.waitFor();
    // While it streams, the answer grows word by word before the card settles.
    await page.locator('.opinion-card.streaming [data-testid="opinion-answer"]').waitFor();
    await card.getByRole('button', { name: 'Continue with ChatGPT' }).waitFor();
    expect(await card.getByTestId('opinion-answer').textContent()).toContain('worth checking twice');
    expect(await card.textContent()).toContain('searched 1');
    await reply.getByRole('button', { name: 'Get a third opinion' }).click();
    await page.getByRole('region', { name: 'Third opinion · Grok' }).getByRole('button', { name: 'Continue with Grok' }).waitFor();
    expect(await reply.getByText('Every available model has answered.').count()).toBe(1);
  });
});
