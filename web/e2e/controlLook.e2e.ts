// Every control a new user meets first is drawn by the UI kit, in Day and Night, at a roomy and at a
// small window: the main screen with a reply holding a long code line and a wide table, the "+"
// menu, each Settings tab, the whole Connectors page from top to bottom and with a search typed, and
// the Skills library. A control that still shows the browser's own look (outset or inset borders,
// the grey button face, the 13.33 px control font, a native dropdown, check box or slider) fails,
// and so does anything that reaches past the window's right edge.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { settingsTabs } from '../settings/tabs';
import { openChat } from './chatPage';
import { type World, openWorld, signedInContext, userCall } from './world';

let world: World;
let token: string;

const SOON = { timeout: 15_000 };

// A reply whose code line and table are far wider than a small window: they scroll inside the reply.
const FENCE = '```';
const WIDE_REPLY = [
  'Here is the script:',
  '',
  `${FENCE}python`,
  `items = [${Array.from({ length: 40 }, (_, i) => `"item number ${i}"`).join(', ')}]`,
  FENCE,
  '',
  `| ${Array.from({ length: 14 }, (_, i) => `Column heading ${i}`).join(' | ')} |`,
  `|${' --- |'.repeat(14)}`,
  `| ${Array.from({ length: 14 }, (_, i) => `value-${i}-that-is-long`).join(' | ')} |`,
].join('\n');

beforeAll(async () => {
  world = await openWorld();
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: 'kit@example.com',
    display_name: 'Kim Ito',
    conversations: [
      { title: 'Trip ideas', messages: [{ role: 'user', content: 'Ideas for a weekend by the sea?' }] },
      { title: 'Packing script', messages: [{ role: 'user', content: 'A packing script, please' }, { role: 'assistant', content: WIDE_REPLY }] },
    ],
  })) as { token: string };
  token = seeded.token;
  // The first-launch questions were answered before, so the screens below are what stays.
  const call = userCall(world, token);
  await call('PUT', '/v1/usage/settings', { on: false });
  await call('PUT', '/v1/settings/personalization', { location_asked: true });
});

afterAll(async () => {
  await world?.close();
});

interface Offender {
  where: string;
  what: string;
  why: string;
}

/**
 * The visible controls on the page that keep a look of the browser's own. The browser's look is
 * read from probe controls with every author style reverted, in the page's own colour scheme.
 */
function defaultLooks(page: Page, where: string): Promise<Offender[]> {
  return page.evaluate((where) => {
    const probes = new Map<string, CSSStyleDeclaration>();
    const holder = document.createElement('div');
    holder.style.cssText = 'position:fixed;left:-9999px;top:0;';
    document.body.append(holder);
    const probe = (tag: string) => {
      let style = probes.get(tag);
      if (!style) {
        const el = document.createElement(tag);
        el.setAttribute('style', 'all: revert');
        holder.append(el);
        style = getComputedStyle(el);
        probes.set(tag, style);
      }
      return style;
    };
    const name = (el: Element) => {
      const label = el.getAttribute('aria-label') || (el as HTMLElement).innerText || el.getAttribute('placeholder') || el.getAttribute('name') || '';
      return `<${el.tagName.toLowerCase()}${el.className ? ` class="${el.className}"` : ''}> ${label.trim().slice(0, 40)}`;
    };
    const visible = (el: Element) => {
      const r = el.getBoundingClientRect();
      if (r.width < 2 || r.height < 2) return false;
      const s = getComputedStyle(el);
      return s.visibility !== 'hidden' && s.display !== 'none' && Number(s.opacity) > 0.01;
    };
    const found: { where: string; what: string; why: string }[] = [];
    for (const el of document.querySelectorAll('button, select, input, textarea')) {
      if (!visible(el)) continue;
      const tag = el.tagName.toLowerCase();
      const type = (el as HTMLInputElement).type;
      const s = getComputedStyle(el);
      const sides = [s.borderTopStyle, s.borderRightStyle, s.borderBottomStyle, s.borderLeftStyle];
      const why: string[] = [];
      if (sides.some((b) => b === 'outset' || b === 'inset')) why.push(`border ${s.borderTopStyle}`);
      if (s.fontSize === '13.3333px') why.push('the 13.33 px control font');
      if (tag === 'button' || (tag === 'input' && ['button', 'submit', 'reset'].includes(type))) {
        const ua = probe('button');
        if (s.backgroundColor === ua.backgroundColor && s.backgroundImage === 'none') why.push(`the grey button face ${s.backgroundColor}`);
      }
      const nativeKinds = tag === 'select' || (tag === 'input' && ['checkbox', 'radio', 'range', 'color', 'file'].includes(type));
      if (nativeKinds && s.appearance !== 'none') why.push(`native ${tag === 'select' ? 'dropdown' : type}`);
      if (why.length) found.push({ where, what: name(el), why: why.join(', ') });
    }
    holder.remove();
    return found;
  }, where);
}

/**
 * How far the page reaches past its window's right edge, in pixels (0 when it fits): the document's
 * own width, or any element drawn past the edge that no box fitting the window scrolls or clips.
 */
async function overflow(page: Page): Promise<number> {
  return page.evaluate(() => {
    const edge = window.innerWidth + 1;
    let worst = Math.max(document.documentElement.scrollWidth, document.body.scrollWidth) - window.innerWidth;
    for (const el of document.querySelectorAll('body *')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || r.right <= edge) continue;
      let held = false;
      for (let p = el.parentElement; p && p !== document.body && !held; p = p.parentElement) {
        held = getComputedStyle(p).overflowX !== 'visible' && p.getBoundingClientRect().right <= edge;
      }
      if (!held) worst = Math.max(worst, Math.round(r.right - window.innerWidth));
    }
    return Math.max(0, worst);
  });
}

const VIEWPORTS = [
  { width: 1360, height: 860 },
  { width: 900, height: 700 },
] as const;

describe.each(VIEWPORTS)('controls at $width×$height', (viewport) => {
  describe.each(['dark', 'light'] as const)('in the %s theme', (theme) => {
    let page: Page;
    const seen: Offender[] = [];
    const wide: string[] = [];

    const look = async (where: string) => {
      // Let the screen load its lists and fonts before it is read: no skeleton, no "Loading…" line.
      await page.waitForFunction(
        () => !document.querySelector('[data-testid="list-skeleton"], [aria-busy="true"]') && !/Loading\b/.test(document.querySelector('[role="dialog"]')?.textContent ?? ''),
        undefined,
        SOON,
      );
      await page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
      seen.push(...(await defaultLooks(page, where)));
      // For a look by eye: KORVI_SHOTS_DIR=/tmp/shots keeps a picture of every screen checked.
      if (process.env.KORVI_SHOTS_DIR) {
        const name = `${viewport.width}x${viewport.height}-${theme}-${where.replace(/[^a-z0-9]+/gi, '-').toLowerCase()}.png`;
        await page.screenshot({ path: join(process.env.KORVI_SHOTS_DIR, name) });
      }
      const over = await overflow(page);
      if (over > 0) wide.push(`${where}: ${over} px wider than the window`);
    };

    beforeAll(async () => {
      const context = await signedInContext(world, token, { viewport });
      await context.addInitScript((t) => window.localStorage.setItem('korvi-theme', t), theme);
      page = await context.newPage();
      await page.goto(world.site.url);
      await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    });

    afterAll(async () => {
      await page?.context().close();
    });

    it('the main screen and its "+" menu', async () => {
      await page.getByRole('textbox', { name: /message/i }).first().waitFor(SOON);
      await look('main screen');
      await openChat(page, 'Packing script');
      await page.locator('.markdown table').waitFor(SOON);
      await look('a reply with a long code line and a wide table');
      const send = await page.locator('.composer-send').boundingBox();
      expect(send && send.x + send.width, 'Send is inside the window').toBeLessThanOrEqual(viewport.width);
      await page.getByRole('button', { name: 'Add to this chat' }).click();
      await page.locator('.plus-menu').waitFor(SOON);
      await look('"+" menu');
      await page.getByRole('button', { name: 'Add to this chat' }).click();
      await page.locator('.plus-menu').waitFor({ state: 'detached', ...SOON });
    });

    it('every Settings tab', async () => {
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'account' })));
      const dialog = page.getByRole('dialog', { name: 'Settings' });
      await dialog.waitFor(SOON);
      for (const [id, label] of settingsTabs) {
        await dialog.getByRole('tab', { name: label, exact: true }).click();
        await expect.poll(() => dialog.getByRole('tab', { name: label, exact: true }).getAttribute('aria-selected'), SOON).toBe('true');
        await page.waitForLoadState('networkidle');
        await look(`Settings › ${label}`);
        // The dialog keeps its Close button and its footer inside the window.
        const box = await dialog.boundingBox();
        const close = await dialog.getByRole('button', { name: 'Close Settings' }).boundingBox();
        expect(box && close, `Settings › ${id} is laid out`).toBeTruthy();
        expect(box!.y, `Settings › ${id} starts inside the window`).toBeGreaterThanOrEqual(0);
        expect(box!.y + box!.height, `Settings › ${id} ends inside the window`).toBeLessThanOrEqual(viewport.height);
        expect(close!.y, `Settings › ${id}: Close is on screen`).toBeGreaterThanOrEqual(0);
      }
      await dialog.getByRole('button', { name: 'Close Settings' }).click();
      await dialog.waitFor({ state: 'detached', ...SOON });
    });

    // The longest page of all, walked once per theme at the small window, where it is most at risk.
    it.skipIf(viewport.width > 900)('the Connectors page, from top to bottom and with a search typed', async () => {
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'connectors' })));
      const dialog = page.getByRole('dialog', { name: 'Settings' });
      await dialog.waitFor(SOON);
      await page.waitForLoadState('networkidle');
      const pane = dialog.getByRole('tabpanel');
      // A screenful at a time, down to the end of the page.
      for (let step = 0; step < 40; step++) {
        await look(`Connectors, screen ${step + 1}`);
        const moved = await pane.evaluate((el) => {
          const scroller = [el, ...el.querySelectorAll('*')].find((e) => e.scrollHeight > e.clientHeight + 1 && getComputedStyle(e).overflowY !== 'visible') ?? el;
          const before = scroller.scrollTop;
          scroller.scrollTop += scroller.clientHeight * 0.9;
          return scroller.scrollTop !== before;
        });
        if (!moved) break;
      }
      await dialog.getByRole('searchbox', { name: 'Search connectors' }).fill('notion');
      await dialog.locator('.connector-results').waitFor(SOON);
      await look('Connectors, a search');
      await dialog.getByRole('button', { name: 'Close Settings' }).click();
      await dialog.waitFor({ state: 'detached', ...SOON });
    });

    it('the Skills library', async () => {
      await page.getByRole('button', { name: 'Skills library' }).first().click();
      const dialog = page.getByRole('dialog').filter({ hasText: 'Skills' }).last();
      await dialog.waitFor(SOON);
      await page.waitForLoadState('networkidle');
      await look('Skills library');
      const box = await dialog.boundingBox();
      expect(box!.y + box!.height).toBeLessThanOrEqual(viewport.height);
      const close = dialog.getByRole('button', { name: /^Close/ }).last();
      const closeBox = await close.boundingBox();
      expect(closeBox!.y + closeBox!.height).toBeLessThanOrEqual(viewport.height);
      await close.click();
    });

    it('leaves no control with the browser look and no page wider than its window', () => {
      expect(seen.map((o) => `${o.where}: ${o.what} (${o.why})`)).toEqual([]);
      expect(wide).toEqual([]);
    });
  });
});
