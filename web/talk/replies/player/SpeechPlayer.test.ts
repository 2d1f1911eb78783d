import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VoiceProblem } from '../../../core/streams';
import { PARAGRAPH_MARK } from '../text/chunker';
import { FakeAudioContext, feedStream, pcmBytes, toneBytes } from './fakeAudio.testkit';
import { BLOCKED_TEXT, HICCUP_TEXT, NO_AUDIO_TEXT, type SpeechPlayerOptions } from './playerOptions';
import { SpeechPlayer } from './SpeechPlayer';

type Feed = ReturnType<typeof feedStream>;

/** A player on a fake audio clock whose speech requests the test answers through `feeds`. */
function setup(options: Partial<SpeechPlayerOptions> = {}, ctx: FakeAudioContext | null = new FakeAudioContext()) {
  const feeds: Array<{ text: string; feed: Feed; signal: AbortSignal }> = [];
  const events: Array<[string, unknown]> = [];
  const problems: string[] = [];
  const speaking: boolean[] = [];
  const fetchPcm = vi.fn(async (text: string, _previous: string, _next: string, signal: AbortSignal) => {
    const feed = feedStream();
    feeds.push({ text, feed, signal });
    return { stream: feed.stream, timing: { decideMs: 5 } };
  });
  const player = new SpeechPlayer({
    fetchPcm,
    createContext: () => ctx,
    onEvent: (name, detail) => events.push([name, detail]),
    onVoiceProblem: (m) => problems.push(m),
    onSpeakingChange: (on) => speaking.push(on),
    ...options,
  });
  player.unlock();
  const feedOf = (text: string) => feeds.find((f) => f.text === text)!.feed;
  const names = () => events.map(([n]) => n);
  return { player, ctx: ctx!, feeds, feedOf, events, names, problems, speaking, fetchPcm };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const starts = (ctx: FakeAudioContext) => ctx.scheduled().map((s) => Number(s.start.toFixed(3)));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('SpeechPlayer schedule', () => {
  it('decodes a sample split across two blocks and plays the blocks back to back', async () => {
    const { player, ctx, feedOf } = setup();
    player.beginReply();
    player.enqueue('Hello there.');
    await flush();
    const bytes = pcmBytes([1000, -2000, 32767, -32768]);
    feedOf('Hello there.').push(bytes.slice(0, 3));
    await flush();
    feedOf('Hello there.').push(bytes.slice(3));
    await flush();
    const blocks = ctx.scheduled();
    expect(blocks.map((b) => [...b.samples].map((v) => Math.round(v * 32768)))).toEqual([[1000], [-2000, 32767, -32768]]);
    expect(blocks[0].start).toBeCloseTo(0.03);
    expect(blocks[1].start).toBeCloseTo(blocks[0].end);
  });

  it.each([
    ['a sentence', 'Second piece here.', 0.18],
    ['a paragraph', `${PARAGRAPH_MARK}Second piece here.`, 0.45],
  ])('breathes before %s while the previous piece still plays', async (_name, second, gap) => {
    const { player, ctx, feeds } = setup();
    player.beginReply();
    player.enqueue('First piece.');
    player.enqueue(second);
    await flush();
    feeds[0].feed.push(toneBytes(1));
    feeds[0].feed.close();
    feeds[1].feed.push(toneBytes(0.5));
    await flush();
    const [a, b] = ctx.scheduled();
    expect(b.start - a.end).toBeCloseTo(gap);
  });

  it('keeps at most two requests and looks no more than 6 s ahead', async () => {
    const { player, ctx, feeds } = setup();
    player.beginReply();
    for (const t of ['One piece.', 'Two piece.', 'Three piece.']) player.enqueue(t);
    await flush();
    expect(feeds.map((f) => f.text)).toEqual(['One piece.', 'Two piece.']);
    feeds[0].feed.push(toneBytes(7));
    feeds[0].feed.close();
    await flush();
    // 7 s are queued ahead of the clock: the third piece waits for the clock to catch up.
    expect(feeds).toHaveLength(2);
    ctx.advance(1.5);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(feeds).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(100);
    expect(feeds.map((f) => f.text)).toEqual(['One piece.', 'Two piece.', 'Three piece.']);
  });

  it('plays no late audio after a stop while a request is in flight', async () => {
    let answer!: (v: { stream: ReadableStream<Uint8Array>; timing: object }) => void;
    const late = feedStream();
    const { player, ctx, feeds, speaking } = setup();
    player.beginReply();
    player.enqueue('Streaming piece.');
    await flush();
    feeds[0].feed.push(toneBytes(0.2));
    await flush();
    expect(ctx.scheduled()).toHaveLength(1);
    player.stop();
    feeds[0].feed.push(toneBytes(0.2));
    await flush();
    expect(feeds[0].signal.aborted).toBe(true);
    expect(ctx.scheduled()).toHaveLength(0);

    // A request whose headers arrive only after the stop.
    const slow = setup({ fetchPcm: () => new Promise((resolve) => (answer = resolve)) });
    slow.player.beginReply();
    slow.player.enqueue('Slow piece.');
    await flush();
    slow.player.stop();
    answer({ stream: late.stream, timing: {} });
    late.push(toneBytes(0.5));
    await flush();
    expect(slow.ctx.scheduled()).toHaveLength(0);
    expect(late.cancelled).toBe(true);
    expect(speaking.at(-1)).toBe(false);
  });

  it('skips a stalled piece with one hiccup and reports the next piece as recovered', async () => {
    const hiccups: string[] = [];
    const { player, ctx, feeds, events, names } = setup({ onHiccup: (m) => hiccups.push(m) });
    player.beginReply();
    player.enqueue('Stalls here.');
    player.enqueue('Then plays fine.');
    await flush();
    feeds[1].feed.push(toneBytes(1));
    feeds[1].feed.close();
    await vi.advanceTimersByTimeAsync(8_000);
    expect(events).toContainEqual(['stream_error', { attempt: 0, played_ms: 0, error: 'timeout' }]);
    expect(names()).toContain('stream_timeout');
    expect(names()).not.toContain('stream_retry');
    expect(names().indexOf('stream_recovered')).toBeGreaterThan(names().indexOf('stream_timeout'));
    expect(ctx.scheduled()).toHaveLength(1);
    expect(hiccups).toEqual([HICCUP_TEXT]);
  });

  it('retries a piece once when nothing arrived, then plays it', async () => {
    const { player, ctx, feeds, fetchPcm, names } = setup();
    fetchPcm.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    player.beginReply();
    player.enqueue('Try me twice.');
    await flush();
    expect(names()).toEqual(['stream_error', 'stream_retry']);
    expect(fetchPcm).toHaveBeenCalledTimes(2);
    feeds[0].feed.push(toneBytes(0.5));
    await flush();
    expect(ctx.scheduled()).toHaveLength(1);
    expect(names()).toContain('stream_recovered');
  });

  it('shows a speech service failure once per reply and still tries later pieces', async () => {
    const { player, fetchPcm, problems, names } = setup();
    fetchPcm.mockRejectedValue(new VoiceProblem('Voice engine is down.'));
    player.beginReply();
    player.enqueue('First piece.');
    player.enqueue('Second piece.');
    player.finish();
    await flush();
    expect(fetchPcm).toHaveBeenCalledTimes(2);
    expect(problems).toEqual(['Voice engine is down.']);
    expect(names()).toEqual(['stream_error', 'stream_error']);
    expect(player.speaking).toBe(false);
  });

  it('counts a stream with too little sound as short', async () => {
    const { player, feeds, events, problems } = setup();
    player.beginReply();
    player.enqueue('A much longer sentence that needs more than a blip of sound.');
    await flush();
    feeds[0].feed.push(toneBytes(0.1));
    feeds[0].feed.close();
    await flush();
    expect(events).toContainEqual(['stream_short', { played_ms: 100 }]);
    expect(problems).toEqual([HICCUP_TEXT]);
  });

  it('reports an underrun by the piece position, never its words', async () => {
    const { player, ctx, feeds, events } = setup();
    player.beginReply();
    player.enqueue('Secret words one.');
    await flush();
    feeds[0].feed.push(toneBytes(0.1));
    await flush();
    ctx.advance(1);
    feeds[0].feed.push(toneBytes(0.1));
    await flush();
    const underrun = events.find(([n]) => n === 'underrun');
    expect(underrun?.[1]).toEqual({ gap_ms: 870, chunk: 0 });
    expect(JSON.stringify(events)).not.toContain('Secret');
  });

  it('stops and blocks the reply when the window keeps its audio suspended', async () => {
    const ctx = new FakeAudioContext();
    ctx.resumable = false;
    ctx.state = 'suspended';
    const { player, feeds, problems, names, fetchPcm } = setup({}, ctx);
    player.beginReply();
    player.enqueue('Blocked piece.');
    await flush();
    feeds[0].feed.push(toneBytes(0.5));
    await vi.advanceTimersByTimeAsync(600);
    expect(names()).toContain('suspended');
    expect(problems).toEqual([BLOCKED_TEXT]);
    player.enqueue('Dropped while blocked.');
    await flush();
    expect(fetchPcm).toHaveBeenCalledTimes(1);
    player.beginReply();
    player.enqueue('Tried again.');
    await flush();
    expect(fetchPcm).toHaveBeenCalledTimes(2);
  });

  it('marks pieces done without a request when the window has no audio', async () => {
    const { player, problems, fetchPcm } = setup({}, null);
    player.beginReply();
    player.enqueue('Nowhere to play.');
    player.finish();
    await flush();
    expect(fetchPcm).not.toHaveBeenCalled();
    expect(problems).toEqual([NO_AUDIO_TEXT]);
    expect(player.speaking).toBe(false);
  });
});

describe('SpeechPlayer reply life', () => {
  it('reports first sound, audio start, the audible text and idle', async () => {
    const firsts: unknown[] = [];
    const starts_: string[] = [];
    const { player, ctx, feeds, speaking } = setup({ onFirstSound: (t) => firsts.push(t), onAudioStart: (e) => starts_.push(e) });
    player.beginReply();
    player.enqueue('Only piece.');
    player.finish();
    await vi.advanceTimersByTimeAsync(40);
    feeds[0].feed.push(toneBytes(1));
    feeds[0].feed.close();
    await flush();
    expect(firsts).toEqual([{ headersMs: 0, firstPieceMs: 40, leadMs: 30, decide: 5, firstByte: null, debit: null }]);
    await vi.advanceTimersByTimeAsync(30);
    expect(starts_).toEqual(['korvi']);
    ctx.advance(0.5);
    expect(player.audibleText).toBe('Only piece.');
    ctx.advance(1);
    expect(speaking).toEqual([true, false]);
    expect(player.audibleText).toBe('');
  });

  it('plays a wait line when the first sound is late, and the reply follows it', async () => {
    const load = vi.fn(async () => ({ id: 'wait2', samples: new Float32Array(24_000) }));
    const { player, ctx, feeds, events } = setup({ waitLine: { enabled: () => true, expected: () => false, load } });
    player.beginReply();
    player.enqueue('Slow answer.');
    await vi.advanceTimersByTimeAsync(3_999);
    expect(load).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(events).toContainEqual(['wait_line', { id: 'wait2' }]);
    feeds[0].feed.push(toneBytes(0.5));
    await flush();
    expect(starts(ctx)).toEqual([0.03, 1.03]);
  });

  it('plays a fixed line from its recording the second time', async () => {
    const { player, ctx, feeds, fetchPcm } = setup();
    player.beginReply();
    player.enqueue('One moment.');
    await flush();
    feeds[0].feed.push(toneBytes(0.6));
    feeds[0].feed.close();
    await flush();
    player.beginReply();
    player.enqueue('One moment.');
    await flush();
    expect(fetchPcm).toHaveBeenCalledTimes(1);
    expect(ctx.scheduled()).toHaveLength(1);
    expect(ctx.scheduled()[0].samples).toHaveLength(0.6 * 24_000);
  });

  it.each([
    ['caches a warmed line long enough for its text', 0.5, 1],
    ['drops a warmed line that came back too short', 0.05, 2],
  ])('%s', async (_name, seconds, requests) => {
    const { player, feeds, fetchPcm } = setup();
    player.warmFixedLines();
    await flush();
    expect(fetchPcm).toHaveBeenCalledWith('One sec, checking.', '', '', expect.any(AbortSignal));
    feeds[0].feed.push(toneBytes(seconds));
    feeds[0].feed.close();
    await flush();
    player.beginReply();
    player.enqueue('One sec, checking.');
    await flush();
    expect(fetchPcm).toHaveBeenCalledTimes(requests);
  });

  it('pauses until the limit and then resumes by itself', async () => {
    const { player, ctx, feeds, names } = setup();
    player.beginReply();
    player.enqueue('Paused piece.');
    await flush();
    feeds[0].feed.push(toneBytes(2));
    await flush();
    player.pause();
    expect(ctx.state).toBe('suspended');
    expect(player.outputLevelDb()).toBe(-100);
    expect(player.audibleText).toBe('');
    await vi.advanceTimersByTimeAsync(8_000);
    expect(names()).toContain('pause_timeout');
    expect(ctx.state).toBe('running');
    expect(player.isPaused).toBe(false);
  });
});
