import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callOf, fakeFetch, json } from './fakeFetch.testkit';

type Usage = typeof import('./usage');
type Api = typeof import('./api');
let usage: Usage;
let apiModule: Api;

beforeEach(async () => {
  // Each test starts from a fresh page: empty queue, ring and screen tracker.
  vi.resetModules();
  usage = await import('./usage');
  apiModule = await import('./api');
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const sentBatches = (fetch: ReturnType<typeof fakeFetch>) =>
  fetch.mock.calls.map((_, i) => {
    const call = callOf(fetch, i);
    expect(`${call.method} ${call.url}`).toBe('POST /v1/usage/events');
    return (JSON.parse(String(call.body)) as { events: { name: string }[] }).events.map((e) => e.name);
  });

describe('usage events', () => {
  it('sends at most 50 a flush; the rest wait for the next event', async () => {
    const fetch = fakeFetch(json({}));
    for (let i = 0; i < 120; i++) usage.track(`e.${i}`, { i });
    await vi.advanceTimersByTimeAsync(1499);
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(60_000);
    usage.track('e.120');
    await vi.advanceTimersByTimeAsync(1500);
    const batches = sentBatches(fetch);
    expect(batches.map((b) => b.length)).toEqual([50, 50]);
    expect(batches[0][0]).toBe('e.0');
    expect(batches[1][0]).toBe('e.50');
  });

  it('sends {name, props} and ignores a failed send', async () => {
    const fetch = fakeFetch(new TypeError('Failed to fetch'));
    usage.track('voice.replies', { on: true });
    usage.flushUsage();
    await vi.advanceTimersByTimeAsync(0);
    expect(callOf(fetch).body).toBe('{"events":[{"name":"voice.replies","props":{"on":true}}]}');
    usage.flushUsage();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('drops events in a private chat unless asked, and going private empties the queue', async () => {
    const fetch = fakeFetch(json({}));
    usage.track('queued.before');
    usage.setPrivateUsage(true);
    usage.track('dropped');
    usage.track('menu.mode', { mode: 'private' }, { evenInPrivate: true });
    await vi.advanceTimersByTimeAsync(1500);
    expect(sentBatches(fetch)).toEqual([['menu.mode']]);
  });
});

describe('recent-error ring', () => {
  it.each([
    ['a status message', new Error('503: Busy'), ['http_503']],
    ['a status followed by a blank', new Error('404 not found'), ['http_404']],
    ['no leading status', new Error('Title taken'), []],
    ['a failed fetch', new TypeError('Failed to fetch'), ['network']],
    ['something that is not an error', '500: x', []],
  ])('records %s', (_name, err, codes) => {
    apiModule.errorText(err);
    expect(usage.recentErrorCodes()).toEqual(codes);
  });

  it('keeps the last five, repeats included', () => {
    for (const s of [500, 501, 502, 502, 503, 504]) usage.recordErrorCode(new Error(`${s}: x`));
    expect(usage.recentErrorCodes()).toEqual(['http_501', 'http_502', 'http_502', 'http_503', 'http_504']);
  });
});

describe('screen tracker', () => {
  it.each([
    ['settings-notifications', 'settings-notifications'],
    ['settings-account', 'memory'],
    ['Skills', 'memory'],
    ['a'.repeat(31), 'memory'],
  ])('after memory, %s leaves %s', (id, current) => {
    usage.setCurrentScreen('memory');
    usage.setCurrentScreen(id);
    expect(usage.screenForReport()).toBe(current);
  });

  it('names the settings tab over the memory dialog, and that over the skills library', () => {
    const steps: [() => void, string][] = [
      [() => usage.reportDialogOpen('skills', true), 'skills'],
      [() => usage.reportDialogOpen('memory', true), 'memory'],
      [() => usage.reportSettingsTab('privacy'), 'settings-privacy'],
      [() => usage.reportDialogOpen('memory', false), 'settings-privacy'],
      [() => usage.reportSettingsTab(null), 'skills'],
      [() => usage.reportDialogOpen('skills', false), 'chat'],
    ];
    for (const [step, screen] of steps) {
      step();
      expect(usage.screenForReport()).toBe(screen);
    }
  });

  it('reports the snapshot until it is released', () => {
    expect(usage.screenForReport()).toBe('chat');
    usage.setCurrentScreen('skills');
    expect(usage.snapshotScreen()).toBe('skills');
    usage.setCurrentScreen('settings-privacy');
    expect(usage.screenForReport()).toBe('skills');
    usage.releaseScreenSnapshot();
    expect(usage.screenForReport()).toBe('settings-privacy');
  });
});

describe('bug-report rows', () => {
  it('shows the present keys in order with their labels', () => {
    const rows = usage.bugReportContext({
      time: '12:00',
      error_codes: [],
      app: 'mac',
      version: '1.2.3',
      system: 'macOS 14',
      screen: 'chat',
      extra: 'ignored',
    });
    expect(rows).toEqual([
      { label: 'App', value: 'Mac app' },
      { label: 'Version', value: '1.2.3' },
      { label: 'System', value: 'macOS 14' },
      { label: 'Screen open', value: 'chat' },
      { label: 'Recent error codes', value: 'none' },
      { label: 'Time', value: '12:00' },
    ]);
    expect(usage.bugReportContext({ app: 'web', error_codes: ['network', 'http_503'] })).toEqual([
      { label: 'App', value: 'Web' },
      { label: 'Recent error codes', value: 'network, http_503' },
    ]);
    expect(usage.bugReportContext({ app: 'linux' })).toEqual([{ label: 'App', value: 'Linux app' }]);
  });
});

describe('buckets', () => {
  it.each([
    [0.5, 'under_1s', 'under_30s'],
    [1, '1_2s', 'under_30s'],
    [2.5, '2_3s', 'under_30s'],
    [4, '3_5s', 'under_30s'],
    [9.9, '5_10s', 'under_30s'],
    [30, 'over_10s', '30s_2m'],
    [120, 'over_10s', '2_5m'],
    [300, 'over_10s', '5_15m'],
    [900, 'over_10s', 'over_15m'],
  ])('%f s is %s and %s', (seconds, short, talk) => {
    expect(usage.secondsBucket(seconds)).toBe(short);
    expect(usage.talkLengthBucket(seconds)).toBe(talk);
  });

  it.each([
    ['User Pressed  STOP!', 'user_pressed_stop'],
    ['__barge-in__', 'barge_in'],
    ['!!!', 'other'],
    [null, 'other'],
    ['x'.repeat(50), 'x'.repeat(40)],
  ])('slugs %j as %s', (text, slug) => {
    expect(usage.reasonSlug(text)).toBe(slug);
  });
});

describe('what the main screen reports on its own', () => {
  const sentEvents = (fetch: ReturnType<typeof fakeFetch>) =>
    fetch.mock.calls.flatMap((_, i) => (JSON.parse(String(callOf(fetch, i).body)) as { events: { name: string; props: object }[] }).events);

  it.each([
    ['dark', '0.3.1236', { theme: 'night', version: '0.3.1236' }],
    ['light', '1.2.3', { theme: 'day', version: '1.2.3' }],
    ['dark', '1.2.3-beta', { theme: 'night' }],
  ] as const)('a launch in the %s theme at version %s says %j', (theme, version, props) => {
    expect(usage.launchProps(theme, version)).toEqual(props);
  });

  it('a launch names the theme on screen and this build', async () => {
    const fetch = fakeFetch(json({}));
    const { APP_VERSION } = await import('./version');
    document.documentElement.dataset.theme = 'light';
    usage.trackLaunch();
    await vi.advanceTimersByTimeAsync(1500);
    expect(sentEvents(fetch)).toEqual([{ name: 'app.launch', props: usage.launchProps('light', APP_VERSION) }]);
    delete document.documentElement.dataset.theme;
  });

  it('reports an uncaught page error at most once a minute', async () => {
    const fetch = fakeFetch(json({}));
    const target = new EventTarget();
    const stop = usage.watchPageErrors(target);
    target.dispatchEvent(new Event('error'));
    target.dispatchEvent(new Event('unhandledrejection'));
    await vi.advanceTimersByTimeAsync(59_000);
    target.dispatchEvent(new Event('error'));
    await vi.advanceTimersByTimeAsync(2_000);
    target.dispatchEvent(new Event('unhandledrejection'));
    stop();
    target.dispatchEvent(new Event('error'));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(sentEvents(fetch)).toEqual([
      { name: 'app.error', props: { area: 'app', code: 'script_error' } },
      { name: 'app.error', props: { area: 'app', code: 'script_error' } },
    ]);
  });
});
