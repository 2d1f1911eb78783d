// Streaming a reply in Chromium through the app's own send path (the composer, the chat stream,
// the 50 ms render pace and the message list), in a 2-message and a 1,000-message chat. The cost
// of each delta is the busy time of all the renderer's threads (script, style, layout, paint,
// raster) between one drawn delta and the next, read from the browser's trace.
//
//   node bench/web-streaming/run.mjs [rounds=3]     (from the repository root; KORVI_API_BIN names
//                                                    the stand-in backend, by default build/'s)

import { chatOf, costBetween, loadText, mainPage, median, openBench, openChat, traceOf } from '../web-kit/kit.mjs';

const rounds = Number(process.argv[2] ?? 3);
const PARAGRAPHS = 50;
const WORDS = (
  'korvi reads the files you attach and answers with **short** points, a `code` word now and then, ' +
  'links such as https://example.com/docs and some _emphasis_ where it helps the reader follow along'
).split(' ');

function paragraph(n) {
  const words = [];
  for (let i = 0; i < 70; i++) words.push(WORDS[(i * 7 + n * 3) % WORDS.length]);
  return `Paragraph ${n}: ${words.join(' ')}.`;
}
const REPLY = Array.from({ length: PARAGRAPHS }, (_, i) => paragraph(i + 1)).join('\n\n');

const CHATS = [
  [2, 'Two messages'],
  [1000, 'A thousand messages'],
];

/** Marks every drawn change of the message list in the trace. */
function markDeltas() {
  const list = document.querySelector('.chat-scroll');
  new MutationObserver(() => performance.mark('delta')).observe(list, { subtree: true, childList: true, characterData: true });
}

/** Sends a message and traces the reply; answers the cost of each delta in order. */
async function streamOnce(bench, title) {
  const page = await mainPage(bench);
  await openChat(page, title);
  await bench.backend.control('POST', '/__control/chat-scenarios', { name: 'default', text: REPLY });
  await page.evaluate(markDeltas);
  const stop = await traceOf(page);
  await page.getByRole('textbox', { name: 'Message', exact: true }).fill('Tell me everything.');
  await page.getByRole('textbox', { name: 'Message', exact: true }).press('Enter');
  await page.locator('.message-row[data-message-id^="streaming-"]').waitFor();
  await bench.until('the reply to finish', async () => (await page.locator('.message-row[data-message-id^="streaming-"]').count()) === 0, 120_000);
  const { marks, tasks } = await stop();
  await page.close();
  return costBetween(tasks, marks.get('delta') ?? []);
}

// Paced at 5 ms a word, the reply takes about 18 s; the page draws it every 50 ms.
const bench = await openBench({ chats: CHATS.map(([n, title]) => chatOf(title, n)), env: { KORVI_API_STEP_MS: '80' } });
try {
  const perChat = new Map(CHATS.map(([n]) => [n, []]));
  // Per chat: the deltas of paragraph 1 and of paragraph 50.
  const byParagraph = new Map(CHATS.map(([n]) => [n, { first: [], last: [] }]));
  await streamOnce(bench, CHATS[0][1]); // warms the engine
  for (let round = 0; round < rounds; round++) {
    for (const [n, title] of round % 2 ? [...CHATS].reverse() : CHATS) {
      const costs = await streamOnce(bench, title);
      // The first marks are the user's row and the working row; the last ones the stored reply.
      const deltas = costs.slice(3, -3);
      perChat.get(n).push(...deltas);
      // Words arrive at an even pace, so a delta's place in the stream tells its paragraph.
      const per = deltas.length / PARAGRAPHS;
      byParagraph.get(n).first.push(...deltas.slice(0, Math.max(1, Math.round(per))));
      byParagraph.get(n).last.push(...deltas.slice(-Math.max(1, Math.round(per))));
    }
  }
  const [small, large] = CHATS.map(([n]) => median(perChat.get(n)));
  console.log(`${PARAGRAPHS}-paragraph reply through the send path, ${rounds} rounds; renderer busy ms per delta (median); ${loadText()}`);
  console.log(`chat of 2 messages: ${small.toFixed(2)} ms   chat of 1,000 messages: ${large.toFixed(2)} ms   ratio ${(large / small).toFixed(2)}x (target 1.2x)`);
  for (const [n] of CHATS) {
    const { first, last } = byParagraph.get(n);
    const [a, b] = [median(first), median(last)];
    console.log(`chat of ${n} messages: paragraph 1: ${a.toFixed(2)} ms   paragraph 50: ${b.toFixed(2)} ms   ratio ${(b / a).toFixed(2)}x (target 1.5x)`);
  }
  console.log(loadText());
} finally {
  await bench.close();
}
