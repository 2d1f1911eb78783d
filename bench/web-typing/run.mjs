// Typing into the composer in Chromium with a 200-message chat open, beside a bare textarea in a
// page of its own on the same engine. The cost of a key is the busy time of all the renderer's
// threads from one key press to the next, read from the browser's trace.
//
//   node bench/web-typing/run.mjs [rounds=3]     (from the repository root; KORVI_API_BIN names
//                                                 the stand-in backend, by default build/'s)

import { chatOf, costBetween, loadText, mainPage, median, openBench, openChat, traceOf } from '../web-kit/kit.mjs';

const rounds = Number(process.argv[2] ?? 3);
const TEXT = 'Could you look at the plan again and tell me which steps we can do this week?';
const KEY_GAP_MS = 40;

function markKeys() {
  document.addEventListener('keydown', () => performance.mark('key'), { capture: true });
}

async function typeTraced(page, box) {
  await box.click();
  await page.evaluate(markKeys);
  const stop = await traceOf(page);
  await page.keyboard.type(TEXT, { delay: KEY_GAP_MS });
  await page.waitForTimeout(200);
  const { marks, tasks } = await stop();
  return costBetween(tasks, marks.get('key') ?? []);
}

async function app(bench) {
  const page = await mainPage(bench);
  await openChat(page, 'Two hundred messages');
  const costs = await typeTraced(page, page.getByRole('textbox', { name: 'Message', exact: true }));
  await page.close();
  return costs;
}

async function bare(bench) {
  const page = await bench.context.newPage();
  await page.setContent('<!doctype html><textarea aria-label="Message" rows="2" style="width:640px;font:15px sans-serif"></textarea>');
  const costs = await typeTraced(page, page.getByRole('textbox', { name: 'Message', exact: true }));
  await page.close();
  return costs;
}

const bench = await openBench({ chats: [chatOf('Two hundred messages', 200)] });
try {
  const inApp = [];
  const inBare = [];
  await app(bench); // warms the engine
  for (let round = 0; round < rounds; round++) {
    const pair = round % 2 ? [bare, app] : [app, bare];
    for (const run of pair) (run === app ? inApp : inBare).push(...(await run(bench)));
  }
  const [a, b] = [median(inApp), median(inBare)];
  console.log(`typing ${TEXT.length} characters, ${rounds} rounds; renderer busy ms per key (median); ${loadText()}`);
  console.log(`composer with 200 messages: ${a.toFixed(2)} ms   bare textarea: ${b.toFixed(2)} ms   ratio ${(a / b).toFixed(2)}x (target 1.2x)`);
  console.log(loadText());
} finally {
  await bench.close();
}
