// The main road in the real korvi-desktop window: WebKitWebDriver starts the app (which starts its
// own stand-in backend), the sign-in opens the backend's page "in the browser" through xdg-open,
// a sent message gets its reply streamed in, and closing the window lets the page leave while the
// backend still runs.

import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freePort, until } from './harness';
import { type Driver, ENTER, type Session, startDriver } from './webdriver';

const APP = process.env.KORVI_DESKTOP_BIN;
const API_BIN = process.env.KORVI_API_BIN;
const X11_CLOSE = process.env.KORVI_X11_CLOSE;
const IDENTIFIER = 'com.korvi.controlplane';
const BACKEND = 'http://127.0.0.1:8000';

let root: string;
let driver: Driver;
let session: Session;

const opened = () => (existsSync(join(root, 'opened.log')) ? readFileSync(join(root, 'opened.log'), 'utf8').split('\n').filter(Boolean) : []);

// Stands in for the user's browser: shows the sign-in page the app opened and creates an account there.
function browserStub(log: string): string {
  return `#!${process.execPath}
const { appendFileSync } = require('node:fs');
const url = process.argv[2];
appendFileSync(${JSON.stringify(log)}, 'open ' + url + '\\n');
(async () => {
  const page = await fetch(url);
  const ticket = new URL(url).searchParams.get('ticket');
  const body = new URLSearchParams({ ticket, email: 'ada@example.com', password: 'correct horse battery', name: 'Ada', action: 'create' });
  const sent = await fetch(new URL('/signin', url), { method: 'POST', body, redirect: 'manual' });
  appendFileSync(${JSON.stringify(log)}, 'page ' + page.status + ' submit ' + sent.status + '\\n');
})().catch((err) => appendFileSync(${JSON.stringify(log)}, 'failed ' + err + '\\n'));
`;
}

function processAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The app is the driver's child; it is found as the parent of the backend it started.
function appAndBackendPids(): { app: number; backend: number } | null {
  const pidfile = join(root, 'data', IDENTIFIER, 'korvi-api.pid');
  if (!existsSync(pidfile)) return null;
  const backend = Number(readFileSync(pidfile, 'utf8').trim());
  if (!processAlive(backend)) return { app: 0, backend };
  const stat = readFileSync(`/proc/${backend}/stat`, 'utf8');
  const app = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  return { app, backend };
}

// A failed wait says what the window showed instead.
async function explain(err: unknown): Promise<never> {
  const shown = await session
    .run<string>('return location.href + " | " + document.body.innerText.slice(0, 400)')
    .catch((e) => `(page unreadable: ${String(e)})`);
  throw new Error(`${String(err)}\nthe window showed: ${shown}\ndriver: ${driver.output.slice(-20).join('\n')}`);
}

beforeAll(async () => {
  if (!APP || !existsSync(APP)) throw new Error('Set KORVI_DESKTOP_BIN to the path of the built korvi-desktop');
  if (!API_BIN || !existsSync(API_BIN)) throw new Error('Set KORVI_API_BIN to the path of the built korvi-api');
  if (!X11_CLOSE || !existsSync(X11_CLOSE)) throw new Error('Set KORVI_X11_CLOSE to the path of the built korvi_x11_close');
  root = mkdtempSync(join(tmpdir(), 'korvi-desktop-e2e-'));
  const bin = join(root, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'xdg-open'), browserStub(join(root, 'opened.log')));
  chmodSync(join(bin, 'xdg-open'), 0o755);
  // The app's backend takes its usual port; a backend already there would answer in its place.
  if (await fetch(`${BACKEND}/health`).then(() => true, () => false)) throw new Error(`${BACKEND} is taken; stop that backend first`);
  driver = await startDriver({
    KORVI_ALLOW_AUTOMATION: '1',
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_CONFIG_HOME: join(root, 'config'),
    PATH: `${bin}:${process.env.PATH ?? ''}`,
  });
  session = await driver.session(APP);
}, 120_000);

afterAll(async () => {
  // The app stops its backend when it exits on SIGTERM; the driver alone would kill only the app.
  const pids = root ? appAndBackendPids() : null;
  if (pids?.app && processAlive(pids.app)) {
    process.kill(pids.app, 'SIGTERM');
    await until('the app to exit', () => !processAlive(pids.app)).catch(() => process.kill(pids.app, 'SIGKILL'));
  }
  await session?.end().catch(() => undefined);
  await driver?.stop();
  if (pids?.backend && processAlive(pids.backend)) process.kill(pids.backend, 'SIGKILL');
  if (root) rmSync(root, { recursive: true, force: true });
}, 60_000);

describe('the main road in the real window', () => {
  it('signs in through the page the app opens in the browser', async () => {
    await until('the sign-in screen', () => session.find('[data-testid="korvi-sign-in"]'), 30_000).catch(explain);
    await session.click('[data-testid="korvi-log-in"]');
    await until('the main screen', () => session.find('[data-testid="main-screen"]'), 30_000).catch(explain);
    const log = opened();
    expect(log[0]).toMatch(new RegExp(`^open ${BACKEND}/signin\\?ticket=\\S+$`));
    expect(log[1]).toBe('page 200 submit 303');
    expect(await session.run<string | null>('return localStorage.getItem("korvi-auth-token")')).toBeTruthy();
  });

  it('sends a message and the reply streams in piece by piece, then gets its card', async () => {
    // Every text the streaming row shows is recorded in the page, so no piece is missed between polls.
    await session.run(`
      window.__seen = [];
      new MutationObserver(() => {
        const row = document.querySelector('.message-row[data-message-id^="streaming-"]');
        const text = row ? row.textContent : null;
        if (text && window.__seen[window.__seen.length - 1] !== text) window.__seen.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await session.type('textarea[aria-label="Message"]', `What can you do?${ENTER}`);
    await until('the sent message', () => session.run<boolean>(
      `return [...document.querySelectorAll('.message-row.user')].some((r) => r.textContent.includes('What can you do?'))`));
    const finished = `return !document.querySelector('.message-row[data-message-id^="streaming-"]') &&
      [...document.querySelectorAll('.message-row.assistant')].some((r) => r.textContent.includes('Set up an AI service in Settings') && r.querySelector('table')) &&
      !!document.querySelector('[data-testid="failover-note"]')`;
    await until('the finished reply with its table and card', () => session.run<boolean>(finished), 30_000).catch(explain);
    // Before the first words the row says it is working; after them the reply was on screen in
    // several partial states before its end arrived. (Lengths may shrink as markdown settles.)
    const seen = await session.run<string[]>('return window.__seen');
    const partial = seen.filter((t) => t.startsWith('This') && !t.includes('Set up an AI service in Settings'));
    expect(partial.length, seen.join(' / ')).toBeGreaterThan(2);
    expect(partial.some((t) => t.includes("This is Korvi's built-in reply"))).toBe(true);
    expect(await session.run<string>('return document.querySelector("textarea[aria-label=Message]").value')).toBe('');
  });

  it('switches between Night and Day, and the window frame follows through the shell', async () => {
    // Asks the shell for the window's theme over the page's command relay and keeps the answer.
    const askWindowTheme = () =>
      session.run(`
        window.__windowTheme = undefined;
        const id = 900000 + Math.floor(Math.random() * 1000);
        const onReply = (e) => {
          const msg = JSON.parse(e.detail);
          if (msg.id !== id) return;
          window.removeEventListener('korvi-reply', onReply);
          window.__windowTheme = msg.reply.ok ? msg.reply.value : 'failed: ' + msg.reply.error;
        };
        window.addEventListener('korvi-reply', onReply);
        window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd: 'plugin:window|theme', args: {} }) }));`);
    const windowTheme = async () => {
      await askWindowTheme();
      // WebDriver hands back an unset value as null, which would end the wait at once.
      return until('the shell to answer', () => session.run<string | false>('return window.__windowTheme || false'));
    };
    const pageTheme = () => session.run<string | undefined>('return document.documentElement.dataset.theme');

    expect(await pageTheme()).toBe('dark');
    expect(await windowTheme()).toBe('dark');
    for (const [label, theme] of [['Switch to Day', 'light'], ['Switch to Night', 'dark']] as const) {
      await session.click(`.theme-toggle[aria-label="${label}"]`);
      await until(`the page in ${theme}`, async () => (await pageTheme()) === theme).catch(explain);
      await until(`the window in ${theme}`, async () => (await windowTheme()) === theme).catch(explain);
      expect(await session.run<string | null>('return localStorage.getItem("korvi-theme")')).toBe(theme);
      // The page's own colours change with it.
      const background = await session.run<string>('return getComputedStyle(document.documentElement).getPropertyValue("--kc-bg").trim()');
      expect(background).toBe(theme === 'light' ? '#eef0f3' : '#09090b');
    }
  });
  it('closing the window lets the page leave before the backend stops, so a private chat is erased', async () => {
    const token = await session.run<string>('return localStorage.getItem("korvi-auth-token")');
    const auth = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
    const made = await fetch(`${BACKEND}/v1/conversations`, { method: 'POST', headers: auth, body: JSON.stringify({ private: true }) });
    const chat = ((await made.json()) as { id: string }).id;
    // The request the page sends for an open private chat when it goes away.
    await session.run(`window.addEventListener('pagehide', () => fetch(arguments[0], {
      method: 'DELETE', headers: { Authorization: 'Bearer ' + arguments[1] }, keepalive: true }))`, `${BACKEND}/v1/conversations/${chat}`, token);
    const pids = appAndBackendPids();
    expect(pids?.app).toBeGreaterThan(0);
    execFileSync(X11_CLOSE!, ['Korvi Control']);
    await until('the app to exit', () => !processAlive(pids!.app), 15_000);
    expect(processAlive(pids!.backend)).toBe(false);

    // The chat is looked up in the app's data with a backend of its own.
    const port = await freePort();
    const api = spawn(API_BIN!, [], {
      env: { ...process.env, BRENN_APP_DATA_DIR: join(root, 'data', IDENTIFIER), KORVI_API_PORT: String(port) },
      stdio: 'ignore',
    });
    try {
      const at = `http://127.0.0.1:${port}`;
      await until('the second backend', async () => (await fetch(`${at}/health`)).ok);
      expect((await fetch(`${at}/v1/auth/me`, { headers: auth })).status).toBe(200);
      expect((await fetch(`${at}/v1/conversations/${chat}`, { headers: auth })).status).toBe(404);
    } finally {
      const gone = new Promise((done) => api.once('exit', done));
      api.kill('SIGTERM');
      await gone;
    }
  });
});
