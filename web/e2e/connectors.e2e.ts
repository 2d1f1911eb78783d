// Settings with the stand-in backend in Chromium: every built tab shows its section, the
// connector search finds X for "tweets", a key connector takes a key and tests it with the service, and a preset signs
// in through the fake sign-in page and is then managed and disconnected.

import { type Server, createServer } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let page: Page;
let token: string;
let settings: Locator;
const opened: string[] = [];
// The AI service a key is tested against: a small one on this computer that lists its models and
// notes the key each request carried.
let aiService: Server;
const keysSeen: string[] = [];

function startAiService(): Promise<string> {
  aiService = createServer((req, res) => {
    keysSeen.push(String(req.headers.authorization ?? ''));
    res.writeHead(req.url === '/v1/models' ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ object: 'list', data: [{ id: 'gpt-e2e', object: 'model' }] }));
  });
  return new Promise((done) => aiService.listen(0, '127.0.0.1', () => done(`http://127.0.0.1:${(aiService.address() as { port: number }).port}`)));
}

beforeAll(async () => {
  world = await openWorld({ KORVI_API_AI_BASE_URL: await startAiService() });
  backend = world.backend;
  ({ token } = (await backend.control('POST', '/__control/seed', { email: 'cy@example.com', conversations: [] })) as { token: string });
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  // Links the page opens in the browser are recorded instead of opening a window.
  await page.exposeFunction('__recordOpen', (url: string) => void opened.push(url));
  await page.addInitScript(() => {
    window.open = ((url?: string | URL) => {
      (window as unknown as { __recordOpen: (u: string) => void }).__recordOpen(String(url));
      return null;
    }) as typeof window.open;
  });
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await page.getByTestId('settings-menu').click();
  await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
  settings = page.getByRole('dialog', { name: 'Settings' });
});

afterAll(async () => {
  await world?.close();
  aiService?.close();
});

describe('Settings and Connectors in Chromium', () => {
  it('shows the built sections on their tabs and saves a capability', async () => {
    await settings.getByRole('tab', { name: 'Capabilities' }).click();
    const charts = settings.getByRole('switch', { name: 'Charts in chat' });
    await charts.click();
    await expect.poll(() => charts.getAttribute('aria-checked')).toBe('false');
    await settings.getByText('Saved', { exact: true }).waitFor();
    await settings.getByRole('tab', { name: 'Appearance' }).click();
    await settings.getByTestId('section-appearance-extras').waitFor();
    await settings.getByRole('tab', { name: 'Connectors' }).click();
    await settings.getByTestId('connector-overview').waitFor();
    expect(await settings.getByText("This part of Settings isn't in this version of Korvi yet.").count()).toBe(0);
    const stored = (await (await fetch(`${backend.url}/v1/settings/personalization`, { headers: { Authorization: `Bearer ${token}` } })).json()) as Record<string, unknown>;
    expect(stored.charts_in_chat).toBe(false);
  });

  it('finds X when searching for tweets', async () => {
    const box = settings.getByRole('searchbox', { name: 'Search connectors' });
    await box.fill('tweets');
    const results = settings.locator('.connector-results');
    await results.getByText('Social · matches “tweets”', { exact: false }).waitFor();
    expect(await results.locator('.connector-result strong').allTextContents()).toEqual(['X']);
    await box.fill('');
    await settings.getByTestId('connector-overview').waitFor();
  });

  it('connects a key connector and shows the service as configured', async () => {
    const card = settings.locator('section.connector-card', { has: page.locator('strong', { hasText: /^OpenAI$/ }) });
    await card.getByRole('button', { name: 'Connect' }).click();
    const dialog = page.getByRole('dialog', { name: 'Connect OpenAI' });
    await dialog.getByLabel('API key').fill('sk-e2e-secret');
    await dialog.getByRole('button', { name: 'Save and test' }).click();
    await dialog.waitFor({ state: 'detached' });
    await card.getByText('Connected', { exact: true }).waitFor();
    await card.getByText(/OpenAI answered and offers 1 model\./).waitFor();
    expect(keysSeen).toContain('Bearer sk-e2e-secret');
    expect(await page.content()).not.toContain('sk-e2e-secret');
    const storage = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
    expect(storage).not.toContain('sk-e2e-secret');
    const providers = (await (await fetch(`${backend.url}/v1/providers`, { headers: { Authorization: `Bearer ${token}` } })).json()) as { provider: string; configured: boolean }[];
    expect(providers.find((p) => p.provider === 'openai')?.configured).toBe(true);
  });

  it('signs in to a preset through the fake page, then manages and disconnects it', async () => {
    const card = settings.locator('section.connector-card', { has: page.locator('strong', { hasText: /^Notion$/ }) });
    await card.getByRole('button', { name: 'Connect Notion' }).click();
    await expect.poll(() => opened.length).toBe(1);
    expect(opened[0]).toContain('/_fake/authorize?state=');
    const signIn = await page.context().newPage();
    await signIn.goto(opened[0]);
    await signIn.getByRole('heading', { name: "You're connected" }).waitFor();
    await signIn.close();
    await card.getByText('Connected', { exact: true }).waitFor({ timeout: 10_000 });
    await card.getByText(/No Notion server stands behind this connection/).waitFor();
    expect(await card.getByText(/Connected \(\d+ tools?\)/).count()).toBe(0);

    await card.getByRole('button', { name: 'Manage' }).click();
    const manage = page.getByRole('dialog', { name: 'Manage Notion' });
    await manage.getByText('Notion (signed in)').waitFor();
    await manage.getByRole('button', { name: 'Disconnect' }).click();
    await page.getByRole('alertdialog', { name: 'Disconnect Notion?' }).getByRole('button', { name: 'Disconnect', exact: true }).click();
    await card.getByRole('button', { name: 'Connect Notion' }).waitFor();
  });
});
