// The open chat in Chromium against the stand-in backend: a step that waits for the user's OK is
// asked for under the list and the reply goes on once approved; a tool of the user's MCP server
// that the AI service asks for waits for its approval card, runs once approved, and the service's
// answer follows; Stop stops a reply and says so; a
// pasted screenshot is attached and previewed; a retried message is stored once; and the sidebar's
// resize handle stays a thin line whose keyboard resize survives a reload.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { startToolServers } from './toolServers';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let context: BrowserContext;
let page: Page;
let token: string;
let tools: Awaited<ReturnType<typeof startToolServers>>;

const composer = () => page.getByRole('textbox', { name: 'Message' });
const userRow = (text: string) => page.locator('.message-row.user').filter({ hasText: text });
const assistantRow = (text: string) => page.locator('.message-row.assistant').filter({ hasText: text });

async function newChat(): Promise<void> {
  await page.getByTestId('new-chat').click();
  await expect.poll(() => page.locator('.message-row').count()).toBe(0);
}

async function sendText(text: string): Promise<void> {
  await composer().fill(text);
  await composer().press('Enter');
}

const queue = (name: string) => backend.control('POST', '/__control/chat-scenarios', { name });

async function requests(): Promise<{ method: string; path: string }[]> {
  return ((await backend.control('GET', '/__control/requests')) as { requests: { method: string; path: string }[] }).requests;
}

async function openChatId(): Promise<string> {
  return until('the open chat', () => page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('korvi-active-conversation-id:'))?.[1]));
}

beforeAll(async () => {
  tools = await startToolServers();
  world = await openWorld({ KORVI_API_AI_BASE_URL: tools.aiUrl });
  ({ backend, site } = world);
  token = ((await backend.control('POST', '/__control/seed', { email: 'lena@example.com', conversations: [] })) as { token: string }).token;
  context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.url });
  page = await context.newPage();
  await page.goto(site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await composer().waitFor();
});

afterAll(async () => {
  await world?.close();
  tools?.close();
});

const asUser = (method: string, path: string, body?: unknown) =>
  fetch(`${backend.url}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

describe('approvals and stopping in Chromium', () => {
  it('asks for the OK of a waiting step under the list, and the reply goes on once approved', async () => {
    await newChat();
    await queue('approval_wait');
    await sendText('Send Sam the notes');
    const pending = page.getByTestId('pending-approval');
    await pending.waitFor();
    expect(await pending.textContent()).toContain('Korvi sends an e-mail to someone@example.com.');
    await pending.getByRole('button', { name: 'Exactly what will happen' }).click();
    expect(await pending.locator('.approval-details').textContent()).toContain('someone@example.com');
    await pending.getByRole('button', { name: /Review & Approve/ }).click();
    await assistantRow('The e-mail to someone@example.com is on its way.').waitFor();
    await expect.poll(() => pending.count()).toBe(0);
  });

  it('stops a reply with the stop button and says it stopped', async () => {
    await newChat();
    await queue('slow');
    await sendText('Tell me a long story');
    await page.locator('.message-row[data-message-id^="streaming-"]').filter({ hasText: /\w/ }).waitFor();
    await page.getByRole('button', { name: 'Stop', exact: true }).click();
    await expect.poll(() => page.getByTestId('notice-line').textContent()).toContain('Stopped.');
    await page.locator('.message-row[data-message-id^="stopped-"]').waitFor();
  });
});

describe('a tool of an MCP server in Chromium', () => {
  it('waits for the approval card, runs the tool once approved, and the answer follows', async () => {
    await asUser('POST', '/v1/settings/secrets/openai', { value: 'sk-e2e-tools' });
    const added = (await (
      await asUser('POST', '/v1/custom/url', { name: 'E2E tools', url: tools.mcpUrl, auth: 'none', key: '', key_header: '', headers: [] })
    ).json()) as { id: string };
    await until('the server to connect', async () => {
      const list = (await (await asUser('GET', '/v1/connectors')).json()) as { mcp: { id: string; status: string }[] };
      return list.mcp.find((m) => m.id === added.id)?.status === 'connected';
    });
    try {
      await newChat();
      await sendText('Echo something for me');
      const card = page.getByTestId('approval-card');
      await card.getByText('Use echo on E2E tools').waitFor();
      expect(await card.locator('.approval-details').textContent()).toContain('from the page');
      await card.getByRole('button', { name: 'Approve' }).click();
      await assistantRow('The tool answered “echo: from the page”.').waitFor();
      await expect.poll(() => card.getAttribute('data-state')).toBe('sent');
    } finally {
      await asUser('DELETE', '/v1/settings/secrets/openai');
      await asUser('DELETE', `/v1/mcp/servers/${added.id}`);
    }
  });
});

describe('attachments and retries in Chromium', () => {
  it('attaches a pasted screenshot and previews it in the sent message', async () => {
    await newChat();
    // A 2 x 2 red PNG on the clipboard, as a screenshot tool leaves it: an image and no file name.
    await page.evaluate(async () => {
      const canvas = Object.assign(document.createElement('canvas'), { width: 2, height: 2 });
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#f00';
      ctx.fillRect(0, 0, 2, 2);
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), 'image/png'));
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    });
    await composer().focus();
    await page.keyboard.press('Control+V');
    const chip = page.getByTestId('attachment-chip');
    await chip.waitFor();
    await until('the screenshot to be read', async () => !(await chip.getAttribute('class'))?.includes('file-busy'));
    await composer().press('Enter');
    const sent = userRow('Please inspect and describe the attached image(s).');
    await sent.waitFor();
    const preview = sent.locator('img.attachment-preview');
    await preview.waitFor();
    await until('the preview to load', () => preview.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth === 2));
  });

  it('stores a message sent again with Try again only once', async () => {
    await newChat();
    const chat = await openChatId();
    await queue('error_before_text');
    await sendText('Plan a picnic for Sunday');
    const tryAgain = page.locator('.message-row.failed').getByRole('button', { name: /Try again/ });
    await tryAgain.waitFor();
    await tryAgain.click();
    await assistantRow('Set up an AI service in Settings').waitFor();
    const res = await fetch(`${backend.url}/v1/conversations/${chat}/messages`, { headers: { Authorization: `Bearer ${token}` } });
    const stored = ((await res.json()) as { role: string; content: string }[]).filter((m) => m.role === 'user');
    expect(stored.map((m) => m.content)).toEqual(['Plan a picnic for Sunday']);
  });
});

describe('the chat column in Chromium', () => {
  it('pads the text of user and reply bubbles and names the answering AI once', async () => {
    await newChat();
    await sendText('Hello');
    const reply = assistantRow('Set up an AI service in Settings');
    await reply.waitFor();
    for (const row of [userRow('Hello'), reply]) {
      const pad = await row.locator('.chat-text').evaluate((el) => parseFloat(getComputedStyle(el).paddingLeft));
      expect(pad).toBeGreaterThanOrEqual(8);
    }
    await page.getByTestId('failover-note').last().waitFor();
    expect(await reply.getByText(/Answered by/).count()).toBe(1);
  });

  it('grows the message box with its text', async () => {
    const before = await composer().evaluate((el) => el.getBoundingClientRect().height);
    await composer().fill('one\ntwo\nthree\nfour\nfive\nsix');
    const after = await composer().evaluate((el) => el.getBoundingClientRect().height);
    expect(after).toBeGreaterThan(before * 2);
    await composer().fill('');
  });

  it('marks nothing read from the bell while no list of notifications is shown', async () => {
    await backend.control('DELETE', '/__control/requests');
    await page.getByTestId('bell').first().click();
    await page.waitForTimeout(300);
    expect((await requests()).filter((r) => r.path.startsWith('/v1/notifications') && r.method !== 'GET')).toEqual([]);
  });
});

describe('the sidebar resize handle in Chromium', () => {
  const handle = () => page.getByRole('separator', { name: 'Resize the sidebar' });
  const sidebarWidth = () => page.locator('aside.sidebar, nav.sidebar, .sidebar:not(.resize-handle)').first().evaluate((el) => el.getBoundingClientRect().width);

  it('is a thin line, and Collapse sidebar can be clicked beside it', async () => {
    const box = await handle().boundingBox();
    expect(box?.width).toBeLessThanOrEqual(8);
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    await page.getByRole('button', { name: 'Expand sidebar' }).click();
    await page.getByRole('button', { name: 'Collapse sidebar' }).waitFor();
  });

  it('keeps a resize made with the arrow keys after a reload', async () => {
    const start = await sidebarWidth();
    await handle().focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await expect.poll(sidebarWidth).toBe(start + 32);
    await page.reload();
    await page.getByTestId('main-screen').waitFor();
    await expect.poll(sidebarWidth).toBe(start + 32);
  });
});
