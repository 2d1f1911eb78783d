// The user's own connectors with the stand-in backend in Chromium: a real local MCP server added
// from a setup snippet runs only after its command is confirmed, then shows its tools, which can be
// switched off; and a REST service connects with its key fields.

import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

const FIXTURE = fileURLToPath(new URL('../../tests/fixtures/tiny-mcp-server.mjs', import.meta.url));

let backend: Backend;
let world: World;
let page: Page;
let token: string;
let settings: Locator;

const card = (name: string) => settings.locator('section.connector-card', { has: page.locator('strong', { hasText: new RegExp(`^${name}$`) }) });
const authed = async (path: string) => (await fetch(`${backend.url}${path}`, { headers: { Authorization: `Bearer ${token}` } })).json();

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  ({ token } = (await backend.control('POST', '/__control/seed', { email: 'dee@example.com', conversations: [] })) as { token: string });
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await page.getByTestId('settings-menu').click();
  await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
  settings = page.getByRole('dialog', { name: 'Settings' });
  await settings.getByRole('tab', { name: 'Connectors' }).click();
  await settings.getByTestId('connector-overview').waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('custom connectors in Chromium', () => {
  it('adds a local MCP server from a snippet, runs it once confirmed and switches a tool off', async () => {
    await settings.getByRole('tabpanel').getByRole('button', { name: 'Add a custom connector' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add a custom connector' });
    await dialog.getByRole('button', { name: /Paste a setup snippet/ }).click();
    const snippet = { mcpServers: { 'Tiny tools': { command: 'node', args: [FIXTURE] } } };
    await dialog.getByLabel('Setup snippet').fill(JSON.stringify(snippet, null, 2));
    await dialog.getByRole('button', { name: 'Read the snippet' }).click();
    await dialog.getByText('Local command').waitFor();
    await dialog.getByRole('button', { name: 'Add it' }).click();
    await dialog.waitFor({ state: 'detached' });

    const tiny = card('Tiny tools');
    await tiny.getByText('Confirm command', { exact: true }).waitFor();
    expect(await tiny.getByRole('button', { name: /Refresh tools|Try again/ }).count()).toBe(0);
    await tiny.getByRole('button', { name: 'Review command' }).click();
    const ask = page.getByRole('alertdialog');
    expect(await ask.locator('.command-preview').textContent()).toBe(`node ${FIXTURE}`);
    await ask.getByRole('button', { name: 'Run it' }).click();
    await ask.waitFor({ state: 'detached' });

    await tiny.getByText('Connected', { exact: true }).waitFor({ timeout: 30_000 });
    await tiny.getByRole('button', { name: 'Expand Tiny tools tools' }).click();
    await tiny.getByText('Tell the time').waitFor();
    await tiny.getByRole('switch', { name: 'Write a note on' }).click();
    await tiny.getByRole('switch', { name: 'Write a note off' }).waitFor();
    const list = (await authed('/v1/connectors')) as { mcp: { name: string; tools: { name: string; enabled: boolean }[] }[] };
    const tools = list.mcp.find((m) => m.name === 'Tiny tools')?.tools ?? [];
    expect(tools.map((t) => [t.name, t.enabled])).toEqual([
      ['tell_time', true],
      ['write_note', false],
    ]);
  });

  it('connects a REST service with its key fields', async () => {
    const namecheap = card('Namecheap');
    await namecheap.getByRole('button', { name: 'Connect Namecheap' }).click();
    const form = settings.locator('.key-form');
    await form.getByLabel('API user').fill('dee');
    await form.getByLabel('API key').fill('nc-e2e-secret');
    await form.getByRole('button', { name: 'Check and connect' }).click();
    await form.waitFor({ state: 'detached' });
    await namecheap.getByText('Connected', { exact: true }).waitFor();
    await namecheap.getByRole('button', { name: 'Add another Namecheap account' }).waitFor();
    expect(await page.content()).not.toContain('nc-e2e-secret');
  });
});
