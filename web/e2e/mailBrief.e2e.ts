// New mail and the day brief in Chromium against the stand-in backend: a new email is announced
// aloud and answered from its card, the chat of mail and day cards shows every one of them, the
// day's actions recover from a failed run, and a failed morning-brief save goes back to what was saved.
// Every speech request the page makes is counted to see what Korvi says.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openChat } from './chatPage';
import { until } from './harness';
import { type World, openWorld, signedInContext, userCall } from './world';

const EMAIL = 'mail@example.com';
let world: World;
let page: Page;
const spoken: string[] = [];

beforeAll(async () => {
  world = await openWorld({}, ['--autoplay-policy=no-user-gesture-required']);
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: EMAIL,
    conversations: [{ title: 'Weekend plans', messages: [{ role: 'user', content: 'What is on this weekend?' }] }],
  })) as { token: string };
  const call = userCall(world, seeded.token);
  await call('PUT', '/v1/usage/settings', { on: false });
  await call('PUT', '/v1/settings/personalization', { location_asked: true });
  await world.backend.control('POST', '/__control/life-cards', { email: EMAIL });
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/v1/tts/stream')) spoken.push(JSON.parse(req.postData() ?? '{}').text);
  });
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

const said = (part: string) => spoken.some((t) => t.includes(part));

describe('mail and the day brief in Chromium', () => {
  it('announces a new email aloud in the open chat and says who it is from when asked', async () => {
    await openChat(page, 'Weekend plans');
    await page.getByTestId('talk-replies').click();
    await world.backend.control('POST', '/__control/mail', {
      email: EMAIL,
      items: [{ from: 'Cleo Example', address: 'cleo@example.com', subject: 'Tickets for Saturday' }],
    });
    const card = page.locator('.mail-card').filter({ hasText: 'New email' });
    await card.waitFor({ timeout: 20_000 });
    await until('the announcement to be spoken', () => said('new email'), 20_000);
    await card.getByRole('button', { name: 'Just who' }).click();
    await page.getByText("It's from Cleo Example.").waitFor();
    await until('the answer to be spoken', () => said("It's from Cleo Example."), 20_000);
    expect(await card.getByRole('button', { name: 'Tell me' }).isDisabled()).toBe(false);
  });

  it('shows every mail and day card, and the day actions run again after a failed try', async () => {
    await openChat(page, 'Your day');
    const cards = ['.mail-card', '.mail-details', '.mail-stop', '.your-day', '.day-actions', '.deliveries', '.tracking', '.subscriptions', '.money-month'];
    for (const c of cards) await page.locator(c).first().waitFor();
    expect(await page.locator('.mail-card').count()).toBe(2);
    // The lamp's tracking link is not a web address, so only the boots can be tracked.
    expect(await page.locator('.deliveries').getByRole('button', { name: 'Track' }).count()).toBe(1);
    expect(await page.locator('.money-month .approval-lead').textContent()).toBe('December: $1234.50');

    const actions = page.locator('.day-actions');
    await world.backend.control('POST', '/__control/faults', { method: 'POST', path: '/v1/life/actions/{action}/run', status: 503 });
    await actions.getByRole('button', { name: 'Do the ticked ones' }).click();
    await actions.getByRole('alert').waitFor();
    expect(await actions.getByText('Done — see below.').count()).toBe(0);
    await actions.getByRole('button', { name: 'Do the ticked ones' }).click();
    await actions.getByText('Done — see below.').waitFor();
    await page.getByText('Done: Pay the water bill.').waitFor();
  });

  it('puts the morning brief back as it was saved when a save fails', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'notifications' })));
    const brief = page.locator('.brief-settings');
    const time = brief.getByLabel('Brief time');
    await time.waitFor();
    expect(await time.inputValue()).toBe('07:30');
    await world.backend.control('POST', '/__control/faults', { method: 'PUT', path: '/v1/life/brief', status: 500 });
    await time.fill('06:15');
    await brief.getByRole('alert').waitFor();
    expect(await time.inputValue()).toBe('07:30');
    await page.locator('.mail-settings').getByText('Connect Gmail or Outlook in Settings → Connectors first.').waitFor();
  });
});
