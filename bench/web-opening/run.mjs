// Opening a chat in Chromium, from the click on its sidebar row to its rows painted, for chats of
// 10, 100 and 1,000 messages: node bench/web-opening/run.mjs [rounds=5] (from the repository root;
// KORVI_API_BIN names the stand-in backend, by default the one in build/).

import { chatOf, loadText, mainPage, median, openBench } from '../web-kit/kit.mjs';

const rounds = Number(process.argv[2] ?? 5);
const SIZES = [
  [10, 'Ten messages'],
  [100, 'A hundred messages'],
  [1000, 'A thousand messages'],
];

/** Clicks the chat's row in the page and resolves with the milliseconds until its rows were painted. */
function clickToPainted(title) {
  return new Promise((resolve, reject) => {
    const row = [...document.querySelectorAll('[data-testid="chat-row"]')].find((r) => r.textContent.includes(title));
    if (!row) return reject(new Error(`no chat row ${title}`));
    const t0 = performance.now();
    row.querySelector('.chat-row-main').click();
    const painted = () => {
      // The frame that drew the rows is painted once the next frame begins.
      requestAnimationFrame(() => resolve({ ms: performance.now() - t0, nodes: document.querySelectorAll('.chat-scroll *').length }));
    };
    const check = () => (document.querySelector('.chat-scroll .message-row') ? painted() : requestAnimationFrame(check));
    requestAnimationFrame(check);
  });
}

const bench = await openBench({ chats: SIZES.map(([n, title]) => chatOf(title, n)) });
try {
  const times = new Map(SIZES.map(([n]) => [n, []]));
  const nodes = new Map();
  // A first round warms the engine and is not counted.
  for (let round = -1; round < rounds; round++) {
    const order = SIZES.map((_, i) => SIZES[(i + Math.max(0, round)) % SIZES.length]);
    for (const [n, title] of order) {
      const page = await mainPage(bench);
      await page.locator('[data-testid="chat-row"]').filter({ hasText: title }).waitFor();
      const r = await page.evaluate(clickToPainted, title);
      await page.close();
      if (round < 0) continue;
      times.get(n).push(r.ms);
      nodes.set(n, r.nodes);
    }
  }
  console.log(`opening a chat, click to rows painted; median of ${rounds} rounds; ${loadText()}`);
  console.log('messages   median ms   elements in the list');
  for (const [n] of SIZES) console.log(`${String(n).padStart(8)}  ${median(times.get(n)).toFixed(1).padStart(10)}  ${String(nodes.get(n)).padStart(21)}`);
  const ratio = median(times.get(1000)) / median(times.get(10));
  console.log(`ratio 1,000/10: ${ratio.toFixed(2)}x (target 3x) ${ratio <= 3 ? 'met' : 'missed'}; ${loadText()}`);
} finally {
  await bench.close();
}
