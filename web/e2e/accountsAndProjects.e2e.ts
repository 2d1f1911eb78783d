// Accounts and project choices with the stand-in backend in Chromium: two accounts of a connector
// are renamed, swapped as the default and one disconnected from its Manage dialog; a project's
// connections dialog finds a connector by search and keeps its tick, and a skill is ticked there.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { type World, openWorld, signedInContext, userCall } from './world';

let world: World;
let page: Page;
let call: ReturnType<typeof userCall>;

const accounts = async () =>
  ((await call('GET', '/v1/connector-accounts')) as { connectors: { connector: string; accounts: { nickname: string | null; is_default: boolean }[] }[] }).connectors.find(
    (c) => c.connector === 'linear',
  )?.accounts ?? [];

beforeAll(async () => {
  world = await openWorld();
  const { token } = (await world.backend.control('POST', '/__control/seed', { email: 'acc@example.com', conversations: [] })) as { token: string };
  call = userCall(world, token);
  await call('POST', '/v1/projects', { name: 'Shop website' });
  await call('POST', '/v1/settings/secrets/openweather', { value: 'ow-e2e-key' });
  await call('POST', '/v1/connectors/openweather/test', {});
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('accounts of a connector in Chromium', () => {
  let settings: Locator;
  const linear = () => settings.locator('section.connector-card', { has: page.locator('strong', { hasText: /^Linear$/ }) });
  const connectKey = async (button: string, key: string) => {
    await linear().getByRole('button', { name: button }).click();
    const form = settings.locator('.key-form');
    await form.getByLabel('Personal API key').fill(key);
    await form.getByRole('button', { name: 'Check and connect' }).click();
    await form.waitFor({ state: 'detached' });
  };

  it('renames, swaps the default and disconnects from the Manage dialog', async () => {
    await page.getByTestId('settings-menu').click();
    await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
    settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByRole('tab', { name: 'Connectors' }).click();
    await settings.getByTestId('connector-overview').waitFor();
    await connectKey('Connect Linear', 'lin-e2e-1');
    await connectKey('Add another Linear account', 'lin-e2e-2');

    await linear().getByRole('button', { name: 'Manage' }).click();
    const dialog = page.getByRole('dialog', { name: 'Manage Linear' });
    const rows = dialog.locator('.manage-row');
    await expect.poll(() => rows.count()).toBe(2);
    await rows.nth(1).getByRole('button', { name: 'Rename' }).click();
    await dialog.getByPlaceholder('A short nickname, like Work').fill('Work');
    await dialog.getByRole('button', { name: 'Save name' }).click();
    await dialog.getByText('Work (Linear key)').waitFor();

    // A second account may not take the same name in another case.
    await rows.nth(0).getByRole('button', { name: 'Rename' }).click();
    await dialog.getByPlaceholder('A short nickname, like Work').fill('WORK');
    await dialog.getByText('Another account is already called “WORK”.', { exact: true }).first().waitFor();
    expect(await dialog.getByRole('button', { name: 'Save name' }).isDisabled()).toBe(true);
    await dialog.getByRole('button', { name: 'Cancel' }).click();

    const work = rows.filter({ hasText: 'Work (Linear key)' });
    await work.getByRole('button', { name: 'Make default' }).click();
    await work.getByText('Default', { exact: true }).waitFor();
    expect((await accounts()).map((a) => [a.nickname, a.is_default])).toEqual([
      [null, false],
      ['Work', true],
    ]);

    await rows.filter({ hasNotText: 'Work' }).getByRole('button', { name: 'Disconnect' }).click();
    const confirm = page.getByRole('alertdialog').filter({ hasText: 'Disconnect Linear key?' });
    await confirm.getByText('Your other Linear account stays connected.', { exact: false }).waitFor();
    await confirm.getByRole('button', { name: 'Disconnect' }).click();
    await expect.poll(() => rows.count()).toBe(1);
    expect((await accounts()).map((a) => a.nickname)).toEqual(['Work']);
    await dialog.getByRole('button', { name: 'Done' }).click();
    await settings.getByRole('button', { name: 'Close' }).first().click();
    await settings.waitFor({ state: 'detached' });
  });
});

describe("a project's connections and skills in Chromium", () => {
  const openFromMenu = async (item: string) => {
    await page.getByRole('button', { name: 'More for Shop website' }).click();
    await page.getByRole('menuitem', { name: item }).click();
  };

  it('finds a connector by search, keeps its tick when reopened, and ticks a skill', async () => {
    await openFromMenu('Websites, stores & home');
    let dialog = page.getByRole('dialog', { name: 'Websites and stores' });
    await dialog.getByRole('searchbox', { name: "Search this project's connections" }).fill('weather');
    await dialog.getByText('Use my home devices').waitFor({ state: 'detached' });
    const weather = dialog.getByRole('checkbox', { name: 'OpenWeather' });
    expect(await dialog.getByRole('checkbox', { name: 'Linear' }).count()).toBe(0);
    await weather.check();
    await dialog.getByText('Saved.', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Close' }).last().click();
    await dialog.waitFor({ state: 'detached' });

    await openFromMenu('Websites, stores & home');
    dialog = page.getByRole('dialog', { name: 'Websites and stores' });
    await expect.poll(() => dialog.getByRole('checkbox', { name: 'OpenWeather' }).isChecked()).toBe(true);
    expect(await dialog.getByRole('checkbox', { name: 'Linear' }).isChecked()).toBe(false);
    await dialog.getByRole('button', { name: 'Close' }).last().click();

    await openFromMenu('Skills in this project');
    const skills = page.getByRole('dialog', { name: 'Skills in this project' });
    const notes = skills.getByRole('switch', { name: 'Meeting notes in Shop website' });
    const before = await notes.getAttribute('aria-checked');
    await notes.click();
    await expect.poll(() => notes.getAttribute('aria-checked')).not.toBe(before);
    await skills.getByRole('button', { name: 'Done' }).click();
    const project = ((await call('GET', '/v1/projects')) as { id: string; name: string }[]).find((p) => p.name === 'Shop website');
    const rows = (await call('GET', `/v1/projects/${project?.id}/skills`)) as { name: string; ticked: boolean }[];
    expect(String(rows.find((s) => s.name === 'Meeting notes')?.ticked)).toBe(before === 'true' ? 'false' : 'true');
  });
});
