// Typing into the composer in Chromium with a 200-message chat open, beside a bare textarea in a
// page of its own on the same engine. The cost of a key is the busy time of all the renderer's
// threads from one key press to the next, read from the browser's trace; beside it, the time
// from the key to the frame that showed it on screen.
//
// A third subject shows how much of the difference the screen itself brings: a plain textarea
// added to the same main screen outside the app's own elements (no React, no handlers of its
// own), on a layer of its own as the composer's box is.
//
//   node bench/web-typing/run.mjs [rounds=3]     (from the repository root; KORVI_API_BIN names
//                                                 the stand-in backend, by default build/'s)

import { chatOf, costBetween, loadText, mainPage, median, openBench, openChat, traceOf } from '../web-kit/kit.mjs';

const rounds = Number(process.argv[2] ?? 3);
const TEXT = 'Could you look at the plan again and tell me which steps we can do this week?';
const KEY_GAP_MS = 40;
const BOX_STYLE = 'width:640px;font:15px sans-serif';

function markKeys() {
  document.addEventListener('keydown', () => performance.mark('key'), { capture: true });
}

async function typeTraced(page, box) {
  await box.click();
  await page.evaluate(markKeys);
  const stop = await traceOf(page, { latency: true });
  await page.keyboard.type(TEXT, { delay: KEY_GAP_MS });
  await page.waitForTimeout(200);
  const { marks, tasks, keyToScreen } = await stop();
  return { busy: costBetween(tasks, marks.get('key') ?? []), keyToScreen };
}

async function chatPage(bench) {
  const page = await mainPage(bench);
  await openChat(page, 'Two hundred messages');
  return page;
}

const subjects = {
  composer: {
    label: 'composer with 200 messages',
    async open(bench) {
      const page = await chatPage(bench);
      return { page, box: page.getByRole('textbox', { name: 'Message', exact: true }) };
    },
  },
  plainInScreen: {
    label: 'plain textarea on that screen',
    async open(bench) {
      const page = await chatPage(bench);
      await page.evaluate((style) => {
        const box = document.createElement('textarea');
        box.setAttribute('aria-label', 'Plain');
        box.rows = 2;
        box.style.cssText = `${style};position:fixed;left:420px;bottom:120px;z-index:5;will-change:transform`;
        document.body.append(box);
      }, BOX_STYLE);
      return { page, box: page.getByRole('textbox', { name: 'Plain', exact: true }) };
    },
  },
  bare: {
    label: 'bare textarea',
    async open(bench) {
      const page = await bench.context.newPage();
      await page.setContent(`<!doctype html><textarea aria-label="Message" rows="2" style="${BOX_STYLE}"></textarea>`);
      return { page, box: page.getByRole('textbox', { name: 'Message', exact: true }) };
    },
  },
};

async function run(bench, subject) {
  const { page, box } = await subject.open(bench);
  try {
    return await typeTraced(page, box);
  } finally {
    await page.close();
  }
}

const bench = await openBench({ chats: [chatOf('Two hundred messages', 200)] });
try {
  const names = Object.keys(subjects);
  const got = Object.fromEntries(names.map((n) => [n, { busy: [], keyToScreen: [] }]));
  await run(bench, subjects.composer); // warms the engine
  for (let round = 0; round < rounds; round++) {
    // Each round starts with the next subject, so none always runs first.
    for (let i = 0; i < names.length; i++) {
      const name = names[(round + i) % names.length];
      const { busy, keyToScreen } = await run(bench, subjects[name]);
      got[name].busy.push(...busy);
      got[name].keyToScreen.push(...keyToScreen);
    }
  }
  const bare = { busy: median(got.bare.busy), keyToScreen: median(got.bare.keyToScreen) };
  console.log(`typing ${TEXT.length} characters, ${rounds} rounds; medians per key; ${loadText()}`);
  for (const name of names) {
    const busy = median(got[name].busy);
    const screen = median(got[name].keyToScreen);
    console.log(
      `${subjects[name].label.padEnd(30)} renderer busy ${busy.toFixed(2)} ms (${(busy / bare.busy).toFixed(2)}x)` +
        `   key to screen ${screen.toFixed(1)} ms (${(screen / bare.keyToScreen).toFixed(2)}x)`,
    );
  }
  console.log('target: the composer within 1.2x of the bare textarea');
  console.log(loadText());
} finally {
  await bench.close();
}
