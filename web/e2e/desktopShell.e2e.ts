// The desktop shell around the real window: a second start of the app hands over without touching
// the running backend, a right click brings no browser menu, the window carries the app's icon,
// About tells that this copy does not update itself, the sidebar and chat column behave in the
// page engine the app ships with, and the required-update screen's way out (the app's exit) runs.

import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BACKEND, type DesktopApp, invokeNative, processAlive, signIn, startDesktopApp } from './desktopApp';
import { until } from './harness';
import { ENTER, type Session } from './webdriver';

let app: DesktopApp;
let session: Session;

beforeAll(async () => {
  app = await startDesktopApp();
  session = app.session;
  await signIn(app);
}, 120_000);

afterAll(async () => {
  await app?.close();
}, 60_000);

/** Starts the app binary a second time, as a user or a clicked link would, and waits for it to end. */
function secondStart(args: string[]): Promise<{ code: number | null; output: string }> {
  const child = spawn(process.env.KORVI_DESKTOP_BIN!, args, {
    env: {
      ...process.env,
      HOME: join(app.root, 'home'),
      XDG_DATA_HOME: join(app.root, 'data'),
      XDG_CACHE_HOME: join(app.root, 'cache'),
      XDG_CONFIG_HOME: join(app.root, 'config'),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (c: Buffer) => (output += c.toString()));
  child.stderr.on('data', (c: Buffer) => (output += c.toString()));
  return new Promise((done) => child.once('exit', (code) => done({ code, output })));
}

describe('the shell around the real window', () => {
  it.each([
    ['with nothing to open', []],
    ['with an import link', ['korvi://import?token=abcdefgh']],
    ['with the sign-in link', ['korvi://signed-in']],
  ])('a second start %s leaves the running backend and its window connected', async (_, args) => {
    const before = app.pids();
    expect(before && processAlive(before.backend)).toBe(true);
    const second = await secondStart(args);
    expect(second.code, second.output).toBe(0);
    expect(second.output).not.toContain('pidfile');
    expect(processAlive(before!.backend)).toBe(true);
    expect(app.pids()?.backend).toBe(before!.backend);
    expect((await fetch(`${BACKEND}/health`)).ok).toBe(true);
    // The page still reaches its backend.
    const token = await session.run<string>('return localStorage.getItem("korvi-auth-token")');
    const status = await session.run<number>(
      'return fetch(arguments[0], { headers: { Authorization: "Bearer " + arguments[1] } }).then((r) => r.status)',
      `${BACKEND}/v1/auth/me`,
      token,
    );
    expect(status).toBe(200);
  });

  it('a right click offers no browser menu on the page, and the editing menu in the message field', async () => {
    // The window's own visible windows on the display: a context menu is one more while it is open.
    const visible = () => {
      try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'korvi-desktop'], { encoding: 'utf8' }).trim().split('\n').length;
      } catch {
        return 0;
      }
    };
    // A real right click at the middle of the element, as the user makes it.
    const rightClick = async (css: string) => {
      const at = await session.run<{ x: number; y: number }>(
        'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }',
        css,
      );
      const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Korvi Control$'], { encoding: 'utf8' }).trim().split('\n')[0];
      execFileSync('xdotool', ['mousemove', '--window', window, String(at.x), String(at.y), 'click', '3']);
    };
    await session.run('window.__contextMenus = 0; window.addEventListener("contextmenu", () => window.__contextMenus++)');
    const shown = visible();
    await rightClick('textarea[aria-label="Message"]');
    await until('the editing menu', () => visible() > shown);
    execFileSync('xdotool', ['key', 'Escape']);
    await until('the menu to close', () => visible() === shown);

    await rightClick('[data-testid="main-screen"] h1, [data-testid="main-screen"] main, [data-testid="main-screen"]');
    // The page hears the click first; the shell decides on the menu before it answers a command
    // the page sends after that, so once the answer is back the menu would be up.
    await until('the page to hear the click', () => session.run<boolean>('return window.__contextMenus === 2'));
    await invokeNative(session, 'take_deep_link');
    expect(visible()).toBe(shown);
  });

  it('the window offers the app icon to the desktop', () => {
    const icon = execFileSync('xprop', ['-name', 'Korvi Control', '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 64 << 20 });
    expect(icon).toMatch(/Icon \(32 x 32\)/);
  });

  it('asked where this computer is, with no location service on the system bus, it says the position is unavailable', async () => {
    expect(await invokeNative(session, 'native_location')).toMatchObject({ ok: false, error: 'unavailable' });
  });

  it('About says updates are off when this copy has no way to verify them', async () => {
    expect(await invokeNative(session, 'update_check')).toMatchObject({ ok: true, value: { state: 'off' } });
    await session.run('window.dispatchEvent(new CustomEvent("korvi-open-settings", { detail: "about" }))');
    await session.click('.update-check');
    const line = await until('the result of the check', () =>
      session.run<string | false>(
        'const l = document.querySelector("[data-testid=update-line]"); return !!l && l.textContent !== "Checking…" && l.textContent',
      ),
    ).catch(app.explain);
    expect(line).not.toContain('up to date');
    expect(line).toMatch(/updates are off/i);
    await session.click('button[aria-label="Close Settings"]');
    await until('the settings to close', async () => !(await session.find('button[aria-label="Close Settings"]')));
  });

  it('the sidebar handle is a thin line beside a clickable Collapse, and a keyboard resize outlasts a reload', async () => {
    const handle = '[role="separator"][aria-label="Resize the sidebar"]';
    const handleWidth = await session.run<number>('return document.querySelector(arguments[0]).getBoundingClientRect().width', handle);
    expect(handleWidth).toBeGreaterThan(0);
    expect(handleWidth).toBeLessThanOrEqual(8);
    // WebDriver refuses a click that something else would receive.
    await session.click('button[aria-label="Collapse sidebar"]');
    await session.click('button[aria-label="Expand sidebar"]');
    await until('the sidebar back', () => session.find('button[aria-label="Collapse sidebar"]'));

    const sidebarWidth = () =>
      session.run<number>('return document.querySelector("aside.sidebar, nav.sidebar, .sidebar:not(.resize-handle)").getBoundingClientRect().width');
    const start = await sidebarWidth();
    await session.type(handle, '\uE014\uE014');
    await until('the wider sidebar', async () => (await sidebarWidth()) > start);
    const wider = await sidebarWidth();
    await session.refresh();
    await until('the main screen again', () => session.find('[data-testid="main-screen"]'), 30_000).catch(app.explain);
    await until('the sidebar at its new width', async () => (await sidebarWidth()) === wider).catch(app.explain);
  });

  it("a reply's bubble keeps its text off the border and names the answering AI once", async () => {
    await session.type('textarea[aria-label="Message"]', `Hello${ENTER}`);
    const reply = `[...document.querySelectorAll('.message-row.assistant')].find((r) => r.textContent.includes('Set up an AI service in Settings') && r.querySelector('[data-testid="failover-note"]'))`;
    await until('the reply with its note', () => session.run<boolean>(`return !!${reply}`), 30_000).catch(app.explain);
    const look = await session.run<{ user: number; reply: number; answeredBy: number }>(`
      const pad = (row) => parseFloat(getComputedStyle(row.querySelector('.chat-text')).paddingLeft);
      const user = [...document.querySelectorAll('.message-row.user')].find((r) => r.textContent.includes('Hello'));
      const answer = ${reply};
      return { user: pad(user), reply: pad(answer), answeredBy: (answer.textContent.match(/Answered by/g) || []).length };`);
    expect(look.user).toBeGreaterThan(0);
    expect(look.reply).toBeGreaterThan(0);
    expect(look.answeredBy).toBe(1);
  });

  it('the message box grows past two lines as the text does', async () => {
    const box = 'textarea[aria-label="Message"]';
    const height = () => session.run<number>('return document.querySelector(arguments[0]).getBoundingClientRect().height', box);
    const before = await height();
    // Typed as a paste would put it in: the page sees one input event with six lines.
    await session.run(
      `const t = document.querySelector(arguments[0]);
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(t, arguments[1]);
      t.dispatchEvent(new Event('input', { bubbles: true }));`,
      box,
      'one\ntwo\nthree\nfour\nfive\nsix',
    );
    await until('the taller box', async () => (await height()) > before * 2).catch(app.explain);
    expect(await session.run<string>('return document.querySelector(arguments[0]).value', box)).toBe('one\ntwo\nthree\nfour\nfive\nsix');
  });

  it('links that leave the app go to the browser while the window stays, and downloads land in the download folder', async () => {
    const href = () => session.run<string>('return location.href');
    const page = await href();
    const asked = () => app.opened().filter((l) => l.startsWith('open https://example.com/'));
    // Real clicks through the driver, as a user's would be.
    await session.run(
      `window.__downloads = [];
      window.addEventListener('korvi-native-event', (e) => {
        if (e.detail && e.detail.event === 'korvi-download') window.__downloads.push(e.detail.payload);
      });
      const links = [
        ['new-window', 'https://example.com/in-a-new-window', '_blank', ''],
        ['same-window', 'https://example.com/in-this-window', '', ''],
        ['a-file', 'file:///etc/hostname', '_blank', ''],
        ['first-notes', URL.createObjectURL(new Blob(['first notes'])), '', 'notes.txt'],
        ['second-notes', URL.createObjectURL(new Blob(['second notes'])), '', 'notes.txt'],
      ];
      links.forEach(([id, href, target, download], i) => {
        const a = document.createElement('a');
        a.id = 'leave-' + id;
        a.href = href;
        a.textContent = id;
        if (target) a.target = target;
        if (download) a.download = download;
        a.style.cssText = 'position:fixed;z-index:99999;left:8px;padding:4px;background:#fff;top:' + (8 + i * 32) + 'px';
        document.body.appendChild(a);
      });`,
    );
    for (const id of ['new-window', 'same-window', 'a-file', 'first-notes']) await session.click(`#leave-${id}`);
    await until('the first download', () => existsSync(join(app.root, 'home', 'Downloads', 'notes.txt'))).catch(app.explain);
    await session.click('#leave-second-notes');
    await until('the browser asked twice', () => asked().length >= 2).catch(app.explain);
    // The two go out from separate paths of the page engine, so their order is not fixed.
    expect([...asked()].sort()).toEqual(['open https://example.com/in-a-new-window', 'open https://example.com/in-this-window']);
    expect(app.opened().some((l) => l.includes('file://'))).toBe(false);
    expect(await href()).toBe(page);

    const folder = join(app.root, 'home', 'Downloads');
    await until('both downloads', () => existsSync(join(folder, 'notes (1).txt'))).catch(app.explain);
    await until('both finished', async () => {
      const news = await session.run<Array<{ name: string; state: string }>>('return window.__downloads');
      return news.filter((n) => n.state === 'done').length === 2 && news;
    }).catch(app.explain);
    expect(readFileSync(join(folder, 'notes.txt'), 'utf8')).toBe('first notes');
    expect(readFileSync(join(folder, 'notes (1).txt'), 'utf8')).toBe('second notes');
    const news = await session.run<Array<{ name: string; state: string }>>('return window.__downloads');
    expect(news.filter((n) => n.state === 'done').map((n) => n.name).sort()).toEqual(['notes (1).txt', 'notes.txt']);
  });

  it('the app may be quit from the page, and the backend goes with it', async () => {
    const pids = app.pids();
    expect(pids?.app).toBeGreaterThan(0);
    void invokeNative(session, 'plugin:app|exit', { code: 0 }).catch(() => undefined);
    await until('the app to exit', () => !processAlive(pids!.app), 15_000);
    expect(processAlive(pids!.backend)).toBe(false);
  });

  it('Ctrl+Q in the window quits the app as the tray does, and the backend goes with it', async () => {
    const again = await startDesktopApp();
    try {
      await signIn(again);
      const pids = again.pids();
      expect(pids && processAlive(pids.backend)).toBe(true);
      const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Korvi Control$'], { encoding: 'utf8' }).trim().split('\n')[0];
      // No window manager runs here: the window is given the keyboard directly, and the key is typed.
      execFileSync('xdotool', ['windowfocus', '--sync', window]);
      execFileSync('xdotool', ['key', 'ctrl+q']);
      await until('the app to exit', () => !processAlive(pids!.app), 15_000);
      expect(processAlive(pids!.backend)).toBe(false);
    } finally {
      await again.close();
    }
  }, 120_000);
});
