// Research and reviews in Chromium against the stand-in backend: a thorough run chosen from its
// estimate, shown step by step, ending with its sources and report; the estimate offered for the
// welcome chip's words; a reply reviewed by the review team and shared as a link.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type World, openWorld, signedInContext, userCall } from './world';

let world: World;
let page: Page;
let call: ReturnType<typeof userCall>;
let chatId: string;

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '300' });
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: 'ria@example.com',
    conversations: [
      {
        title: 'Bridge facts',
        messages: [
          { role: 'user', content: 'When did the bridge open?' },
          { role: 'assistant', content: 'The bridge opened in 1932.' },
        ],
      },
    ],
  })) as { token: string; conversation_ids: string[] };
  chatId = seeded.conversation_ids[0];
  call = userCall(world, seeded.token);
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1400, height: 900 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: world.site.url });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

const openChat = (title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title }).locator('.chat-row-main').click();

describe('research in Chromium', () => {
  it('runs a thorough check chosen from its estimate and ends with sources and a report', async () => {
    await page.getByRole('button', { name: 'New chat' }).first().click();
    await world.backend.control('POST', '/__control/chat-scenarios', { name: 'research_estimate' });
    await world.backend.control('POST', '/__control/chat-scenarios', { name: 'research', hold_ms: 700 });
    const composer = page.getByRole('textbox', { name: 'Message' });
    await composer.fill('How old is the harbour tunnel?');
    await composer.press('Enter');
    const estimate = page.getByTestId('research-estimate');
    await estimate.getByRole('button', { name: 'Start' }).click();
    expect(await estimate.getByRole('button', { name: 'Quick answer' }).isDisabled()).toBe(true);

    // While it runs: the steps in plain words, and Stop.
    const progress = page.getByRole('region', { name: 'Checking this thoroughly' });
    await progress.getByText('Reading the city', { exact: false }).first().waitFor();
    await page.getByRole('button', { name: 'Stop the research' }).waitFor();

    const reply = page.locator('.message-row').filter({ hasText: 'cut crossing traffic' });
    await reply.getByRole('button', { name: 'Sources · 2' }).click();
    const panel = page.getByRole('dialog', { name: 'Sources' });
    expect(await panel.getByRole('heading', { level: 3 }).allTextContents()).toEqual(['Scientific', 'Official']);
    expect(await panel.locator('summary').textContent()).toBe('Also found, not read · 1');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    expect(await page.getByRole('button', { name: 'Stop the research' }).count()).toBe(0);

    const report = reply.getByTestId('research-report');
    expect(await report.textContent()).toContain('Harbour tunnel');
    expect(await report.textContent()).toContain('Research report · 1 KB');
  });

  it('offers the estimate for the "Research a topic" words, told as a demonstration without an AI service', async () => {
    await page.getByRole('button', { name: 'New chat' }).first().click();
    await page.getByRole('button', { name: 'Research a topic' }).click();
    const composer = page.getByRole('textbox', { name: 'Message' });
    await composer.press('End');
    await composer.pressSequentially('the harbour tunnel');
    await composer.press('Enter');
    const reply = page.locator('.message-row').filter({ has: page.getByTestId('research-estimate') });
    await reply.waitFor();
    expect(await reply.textContent()).toContain('A demonstration, played by this computer.');
    await expect.poll(() => reply.getByRole('button', { name: 'Start' }).isEnabled()).toBe(true);
  });
});

describe('reviews and reply sharing in Chromium', () => {
  it('shows a running review, then what the reviewers found', async () => {
    const messages = (await call('GET', `/v1/conversations/${chatId}/messages`)) as { id: string; role: string }[];
    const replyId = messages.find((m) => m.role === 'assistant')!.id;
    await call('POST', '/v1/reviews', { message_id: replyId });
    await openChat('Bridge facts');
    const reply = page.locator('.message-row').filter({ hasText: 'The bridge opened in 1932.' });
    await reply.getByText('Reviewing with ChatGPT & Grok…').waitFor();
    const chip = reply.getByRole('button', { name: /Reviewed by ChatGPT & Grok · 1 issue fixed · 2 notes/ });
    await chip.waitFor({ timeout: 30_000 });
    await chip.click();
    const details = reply.getByTestId('review-details');
    await details.getByText('Fix: Say 2018, as the city\'s page does.').first().waitFor();
    expect(await details.textContent()).toContain('What changed');
  });

  it('makes a link for one reply and stops sharing it', async () => {
    const reply = page.locator('.message-row').filter({ hasText: 'The bridge opened in 1932.' });
    await reply.getByRole('button', { name: 'Share this reply' }).click();
    await page.getByRole('menuitem', { name: 'Copy link…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Share this reply as a link' });
    const question = dialog.getByText('“When did the bridge open?”');
    await question.waitFor();
    expect(await question.count()).toBe(1);
    await dialog.getByRole('button', { name: 'Create link' }).click();
    const link = dialog.getByRole('textbox', { name: 'The link' });
    await link.waitFor();
    const url = await link.inputValue();
    const shared = (await call('GET', '/v1/shares')) as { shares: { url: string; with_question: boolean }[] };
    expect(shared.shares).toEqual([expect.objectContaining({ url, with_question: true })]);
    await dialog.getByRole('button', { name: 'Stop sharing' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(((await call('GET', '/v1/shares')) as { shares: unknown[] }).shares).toEqual([]);
  });
});
