// Shared kit of the Chromium benchmarks: the built page, the stand-in backend with seeded chats,
// Debian's Chromium, trace collection and the figures printed beside the machine's load.
// It reuses the end-to-end harness (web/e2e/harness.ts), loaded through Vite.

import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
const webRoot = path.join(repo, 'web');
const require = createRequire(path.join(webRoot, 'package.json'));

const DEFAULT_API = path.join(repo, 'build/Korvi Control.app/Contents/Resources/binaries/korvi-api-bin/korvi-api');

/** Loads the end-to-end harness through Vite; call `close` when done. */
async function harness() {
  const { createServer } = await import(require.resolve('vite'));
  const server = await createServer({
    root: webRoot,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false },
  });
  const h = await server.ssrLoadModule(path.join(webRoot, 'e2e/harness.ts'));
  return { h, close: () => server.close() };
}

export const loadText = () => `load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`;
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

/** A stored reply of some paragraphs, a list and now and then a code block, as real replies look. */
export function replyText(i, paragraphs = 3) {
  const parts = [];
  for (let p = 0; p < paragraphs; p++) {
    parts.push(`Paragraph ${p + 1} of reply ${i}: the **plan** covers the budget, the _timeline_ and who owns each step, with \`notes\` where it matters.`);
  }
  parts.push(`- first point of ${i}\n- second point with a [link](https://example.com/${i})\n- third point`);
  if (i % 5 === 0) parts.push('```js\nconst total = items.reduce((sum, x) => sum + x.cost, 0);\n```');
  return parts.join('\n\n');
}

/** A chat of `n` messages, questions and replies in turn. */
export function chatOf(title, n) {
  const messages = [];
  for (let i = 0; i < n; i++) {
    messages.push(i % 2 === 0 ? { role: 'user', content: `Question ${i}: what should we do about item ${i}?` } : { role: 'assistant', content: replyText(i) });
  }
  return { title, messages };
}

/**
 * The page, backend and browser, with `chats` seeded for one signed-in user. `env` goes to the
 * backend (its stream pace, for one); `pageDir` serves a page built beforehand.
 */
export async function openBench({ chats, env = {}, pageDir = null }) {
  process.env.KORVI_API_BIN ??= DEFAULT_API;
  const { h, close: closeVite } = await harness();
  const closers = [closeVite];
  const close = async () => {
    for (const c of closers.reverse()) await c().catch(() => {});
  };
  try {
    // A page built elsewhere (unminified, for profiling) may be handed in.
    const page = pageDir ? { dir: pageDir, remove: () => {} } : await h.buildPage();
    closers.push(async () => page.remove());
    const site = await h.serveDist(page.dir);
    closers.push(() => site.close());
    const backend = await h.startBackend(env);
    closers.push(() => backend.stop());
    const seeded = await backend.control('POST', '/__control/seed', { email: 'bench@korvi.local', display_name: 'Bench', conversations: chats });
    const browser = await h.launchChromium();
    closers.push(() => browser.close());
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await context.addInitScript(
      ([url, token]) => {
        window.localStorage.setItem('brenn-api-url', url);
        window.localStorage.setItem('korvi-auth-token', token);
      },
      [backend.url, seeded.token],
    );
    return { site, backend, browser, context, ids: seeded.conversation_ids, until: h.until, close };
  } catch (err) {
    await close();
    throw err;
  }
}

/** A fresh page on the main screen. */
export async function mainPage(bench) {
  const page = await bench.context.newPage();
  await page.goto(bench.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 30_000 });
  return page;
}

/** Opens the chat titled `title` from the sidebar and waits for its last row. */
export async function openChat(page, title) {
  await page.locator('[data-testid="chat-row"]').filter({ hasText: title }).locator('.chat-row-main').click();
  await page.locator('.message-row').last().waitFor();
}

const RENDERER_TASKS = new Set(['ThreadControllerImpl::RunTask', 'ThreadPool_RunTask', 'RunTask']);

/**
 * Starts a trace of the page's renderer; `stop` gives its marks, top-level tasks and, with
 * `latency`, how long each key press took from the key to the frame that showed it on screen.
 */
export async function traceOf(page, { latency = false } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  await cdp.send('Tracing.start', {
    categories: `toplevel,blink.user_timing,__metadata,disabled-by-default-devtools.timeline${latency ? ',input.scrolling' : ''}`,
    transferMode: 'ReportEvents',
  });
  return async () => {
    const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
    await cdp.send('Tracing.end');
    await done;
    await cdp.detach();
    return renderer(events);
  };
}

/** The renderer process's marks (by name) and the top-level tasks of all its threads. */
function renderer(events) {
  const marks = events.filter((e) => e.cat?.includes('blink.user_timing') && (e.ph === 'R' || e.ph === 'I' || e.ph === 'n' || e.ph === 'b'));
  const pid = marks[0]?.pid;
  // Tasks nest (a task runner's task inside the thread's), so per thread only the outermost count.
  const outer = [];
  const lastEnd = new Map();
  for (const e of events
    .filter((e) => e.pid === pid && e.ph === 'X' && RENDERER_TASKS.has(e.name) && typeof e.dur === 'number')
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
    if (e.ts < (lastEnd.get(e.tid) ?? -Infinity)) continue;
    lastEnd.set(e.tid, e.ts + e.dur);
    // Thread time where the trace has it: on a loaded machine wall time counts other processes' turns.
    outer.push({ ts: e.ts, dur: (e.tdur ?? e.dur) / 1000 });
  }
  const tasks = outer.sort((a, b) => a.ts - b.ts);
  // The compositor's span from a key press's arrival to the frame that presented it.
  const keyToScreen = [];
  const open = new Map();
  for (const e of events.filter((e) => e.pid === pid && e.name === 'EventLatency').sort((a, b) => a.ts - b.ts)) {
    const id = e.id2?.local ?? e.id;
    if (e.ph === 'b') open.set(id, e);
    else if (e.ph === 'e' && open.has(id)) {
      const begin = open.get(id);
      open.delete(id);
      if (begin.args?.event_latency?.event_type === 'KEY_PRESSED') keyToScreen.push((e.ts - begin.ts) / 1000);
    }
  }
  const byName = new Map();
  for (const m of marks) {
    if (!byName.has(m.name)) byName.set(m.name, []);
    byName.get(m.name).push(m.ts);
  }
  for (const list of byName.values()) list.sort((a, b) => a - b);
  return { marks: byName, tasks, keyToScreen };
}

/** Busy (thread) milliseconds of the renderer's threads in each span between consecutive marks. */
export function costBetween(tasks, marks) {
  const out = [];
  let t = 0;
  for (let i = 0; i + 1 < marks.length; i++) {
    const [from, to] = [marks[i], marks[i + 1]];
    while (t < tasks.length && tasks[t].ts < from) t++;
    let sum = 0;
    for (let k = t; k < tasks.length && tasks[k].ts < to; k++) sum += tasks[k].dur;
    out.push(sum);
  }
  return out;
}
