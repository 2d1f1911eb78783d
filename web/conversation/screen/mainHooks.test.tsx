import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { track } from '../../core/usage';
import { IMAGE_PROMPT } from './sendPlan';
import { useMainData } from './useMainData';
import { type ComposerLink, useSend } from './useSend';
import type { Conversation } from '../types';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

/** A stream the test feeds frame by frame and closes when it likes. */
function openStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  const enc = new TextEncoder();
  return {
    /** The reply; a cancel of the request errors the body, as the platform does. */
    response: (init: RequestInit) => {
      init.signal?.addEventListener('abort', () => controller.error(new DOMException('Aborted', 'AbortError')));
      return new Response(body, { status: 200 });
    },
    send: (ev: object) => controller.enqueue(enc.encode(`data: ${JSON.stringify(ev)}\n\n`)),
    close: () => controller.close(),
  };
}

const project = { id: 'p1', name: 'Everyday chats', is_general: true };
const chat = (id: string, extra: Partial<Conversation> = {}): Conversation => ({ id, project_id: 'p1', title: 'New conversation', message_count: 0, ...extra });

interface Call {
  key: string;
  body: unknown;
  keepalive?: boolean;
}

type Route = (body: unknown, init: RequestInit) => Response | Promise<Response>;

function backend(over: Record<string, Route> = {}) {
  const calls: Call[] = [];
  const routes: Record<string, Route> = {
    'GET /v1/context': () => json({ project, conversation: chat('c1') }),
    'GET /v1/providers': () => json([]),
    'GET /v1/dashboard': () => json({ tasks: [] }),
    'GET /v1/schedules': () => json([]),
    'GET /v1/ai/status': () => json({ mode: 'local' }),
    'GET /v1/conversations': () => json([chat('c1')]),
    'GET /v1/conversations/c1/messages': () => json([]),
    'GET /v1/conversations/c1/files': () => json([]),
    'GET /v1/projects': () => json([project]),
    ...over,
  };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
      calls.push({ key, body: typeof init.body === 'string' ? JSON.parse(init.body) : init.body, keepalive: init.keepalive });
      const route = routes[key];
      return route ? route(calls[calls.length - 1].body, init) : json({ detail: 'Not built' }, 501);
    }),
  );
  return { calls, find: (key: string) => calls.filter((c) => c.key === key) };
}

function screen(link: Pick<ComposerLink, 'browserStarted' | 'leftovers' | 'intercept' | 'privateChoices'> = {}) {
  let draft = '';
  return renderHook(() => {
    const main = useMainData({ effect: (e) => sendRef.onEffect(e), focusComposer: () => {} });
    const send = useSend(main, { draft: () => draft, setDraft: (t) => void (draft = t), focus: () => {}, ...link });
    const sendRef = send;
    return { main, send, draft: () => draft, type: (t: string) => void (draft = t) };
  });
}

const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(60)));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the main screen data', () => {
  it('opens an empty chat on first load instead of the last one with messages, and remembers it', async () => {
    localStorage.setItem('korvi-active-conversation-id:p1', 'old');
    backend({
      'GET /v1/conversations': () => json([chat('old', { message_count: 2 }), chat('c2')]),
      'GET /v1/conversations/old/messages': () => json([{ id: 'm1', role: 'user', content: 'Plan a trip to Oslo' }]),
      'PATCH /v1/conversations/old': () => json(chat('old', { title: 'Plan a trip to Oslo' })),
      'GET /v1/conversations/c2/messages': () => json([]),
      'GET /v1/conversations/c2/files': () => json([]),
    });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    expect(result.current.main.data.conversation?.id).toBe('c2');
    expect(localStorage.getItem('korvi-active-conversation-id:p1')).toBe('c2');
    expect(localStorage.getItem('korvi-active-project-id')).toBe('p1');
  });

  it('deletes a private chat when the page goes away, not when it is only hidden', async () => {
    const be = backend({
      'GET /v1/conversations/secret/messages': () => json([]),
      'GET /v1/conversations/secret/files': () => json([]),
    });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    await act(() => result.current.main.openConversation(chat('secret', { is_private: true })));
    act(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
      window.dispatchEvent(new Event('blur'));
    });
    expect(be.find('DELETE /v1/conversations/secret')).toEqual([]);
    act(() => void window.dispatchEvent(new Event('pagehide')));
    expect(be.find('DELETE /v1/conversations/secret')).toEqual([expect.objectContaining({ keepalive: true })]);
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
  });
});

describe('the model choice of the open chat', () => {
  it('stays as the user picked it when the lists are loaded again', async () => {
    backend({ 'GET /v1/conversations': () => json([chat('c1', { model_choice: { provider: 'auto', level: 'auto' } })]) });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    const open = result.current.main.data.conversation!;
    act(() => result.current.main.update({ conversation: { ...open, model_choice: { provider: 'openai', level: 'fastest' } } }));
    await act(() => result.current.main.fullLoad());
    expect(result.current.main.data.conversation?.model_choice).toEqual({ provider: 'openai', level: 'fastest' });
  });
});

describe('usage while a private chat is open', () => {
  it('sends nothing while a private chat is open and reports again once it is left', async () => {
    const be = backend({
      'GET /v1/conversations/secret/messages': () => json([]),
      'GET /v1/conversations/secret/files': () => json([]),
      'POST /v1/usage/events': () => json({}),
    });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    await act(() => result.current.main.openConversation(chat('secret', { is_private: true })));
    track('picker.changed', { provider: 'auto', level: 'automatic' });
    await settle();
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(be.find('POST /v1/usage/events')).toEqual([]);
    await act(() => result.current.main.openConversation(chat('c1')));
    track('picker.changed', { provider: 'auto', level: 'automatic' });
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(be.find('POST /v1/usage/events').map((c) => c.body)).toEqual([{ events: [{ name: 'picker.changed', props: { provider: 'auto', level: 'automatic' } }] }]);
  });
});

describe('the send path', () => {
  it('sends the image prompt when only an image is attached', async () => {
    const stream = openStream();
    const be = backend({
      'GET /v1/conversations/c1/files': () => json([{ id: 'f1', content_type: 'image/png', extraction_status: 'ready' }]),
      'POST /v1/chat/stream': (_b, init) => stream.response(init),
    });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    act(() => result.current.main.update({ attachmentIds: ['f1'] }));
    await act(async () => void result.current.send.send());
    expect(be.find('POST /v1/chat/stream')[0].body).toMatchObject({ message: IMAGE_PROMPT, file_ids: ['f1'], voice_input: false, retry: false });
    stream.close();
  });

  it.each([
    [true, { plus: { skills: { 'skill:notes': true }, connectors: { github: false } } }],
    [false, {}],
  ])('a private chat (%s) carries the plus menu choices held in the page', async (isPrivate, extra) => {
    const stream = openStream();
    const be = backend({
      'GET /v1/context': () => json({ project, conversation: chat('c1', { is_private: isPrivate }) }),
      'GET /v1/conversations': () => json([chat('c1', { is_private: isPrivate })]),
      'POST /v1/chat/stream': (_b, init) => stream.response(init),
    });
    const held = { skills: { 'skill:notes': true }, connectors: { github: false } };
    const { result } = screen({ privateChoices: () => held });
    await act(() => result.current.main.fullLoad());
    result.current.type('Hello');
    await act(async () => void result.current.send.send());
    const body = be.find('POST /v1/chat/stream')[0].body as Record<string, unknown>;
    expect('plus' in body).toBe(isPrivate);
    expect(body).toMatchObject(extra);
    stream.close();
  });

  it('offers each text first to what steers by speech: a taken text is not sent and leaves the composer', async () => {
    const stream = openStream();
    const be = backend({ 'POST /v1/chat/stream': (_b, init) => stream.response(init) });
    const intercept = vi.fn((t: { text: string }) => t.text === 'next');
    const { result } = screen({ intercept });
    await act(() => result.current.main.fullLoad());
    result.current.type(' next ');
    await act(async () => void result.current.send.send());
    expect(result.current.draft()).toBe('');
    result.current.type('What is Talk?');
    await act(async () => void result.current.send.send());
    expect(intercept.mock.calls.map(([t]) => t)).toEqual([
      { text: 'next', retry: false, attached: false, replying: false },
      { text: 'What is Talk?', retry: false, attached: false, replying: false },
    ]);
    expect(be.find('POST /v1/chat/stream').map((c) => (c.body as { message: string }).message)).toEqual(['What is Talk?']);
    stream.close();
  });

  it('a text sent while the open chat is away goes out once it is back, even when it is back before the screen draws', async () => {
    const stream = openStream();
    const be = backend({ 'POST /v1/chat/stream': (_b, init) => stream.response(init) });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    const open = result.current.main.data.conversation;
    await act(async () => {
      result.current.main.update({ conversation: null });
      result.current.type('Hello');
      void result.current.send.send();
      result.current.main.update({ conversation: open });
    });
    await settle();
    expect(be.find('POST /v1/chat/stream').map((c) => (c.body as { message: string }).message)).toEqual(['Hello']);
    stream.close();
  });

  it('a text typed while a reply runs goes to the reply; refused, it is sent once the reply ends', async () => {
    const first = openStream();
    const second = openStream();
    const replies = [first, second];
    const be = backend({
      'POST /v1/chat/stream': (_b, init) => replies.shift()!.response(init),
      'POST /v1/conversations/c1/interject': () => json({ accepted: false }),
    });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    result.current.type('Hello');
    void result.current.send.send();
    await settle();
    first.send({ type: 'delta', text: 'Hi ' });
    await settle();
    result.current.type('also this');
    await act(() => result.current.send.send());
    expect(result.current.draft()).toBe('');
    expect(be.find('POST /v1/conversations/c1/interject')[0].body).toMatchObject({ text: 'also this', kind: 'instruction' });
    expect(be.find('POST /v1/chat/stream')).toHaveLength(1);

    first.send({ type: 'done', message: { id: 'a1', role: 'assistant', content: 'Hi there' } });
    first.close();
    await settle();
    const sent = be.find('POST /v1/chat/stream');
    expect(sent).toHaveLength(2);
    expect(sent[1].body).toMatchObject({ message: 'also this', voice_input: true });
    second.close();
    await settle();
  });

  it.each([
    ['Talk holds texts for the reply\'s end and takes them', true, ['Write to Anna']],
    ['nothing else holds texts', false, ['Write to Anna', 'also mention roses']],
  ])('a reply\'s unused instructions are offered first; %s', async (_n, taken, messages) => {
    const first = openStream();
    const second = openStream();
    const replies = [first, second];
    const be = backend({ 'POST /v1/chat/stream': (_b, init) => replies.shift()!.response(init) });
    const leftovers = vi.fn(() => taken);
    const { result } = screen({ leftovers });
    await act(() => result.current.main.fullLoad());
    result.current.type('Write to Anna');
    void result.current.send.send();
    await settle();
    first.send({ type: 'done', message: { id: 'a1', role: 'assistant', content: 'Done', interjections_left: ['also mention roses'] } });
    first.close();
    await settle();
    expect(leftovers).toHaveBeenCalledWith(['also mention roses']);
    expect(be.find('POST /v1/chat/stream').map((c) => (c.body as { message: string }).message)).toEqual(messages);
    second.close();
    await settle();
  });

  it('tells the screen when Korvi starts using its browser for the reply', async () => {
    const stream = openStream();
    backend({ 'POST /v1/chat/stream': (_b, init) => stream.response(init) });
    const browserStarted = vi.fn();
    const { result } = screen({ browserStarted });
    await act(() => result.current.main.fullLoad());
    result.current.type('Find me a flight');
    void result.current.send.send();
    await settle();
    stream.send({ type: 'browser' });
    await settle();
    expect(browserStarted).toHaveBeenCalledTimes(1);
    stream.close();
    await settle();
  });

  it('the stop button cancels the stream and keeps what arrived on a stopped row', async () => {
    const stream = openStream();
    const be = backend({ 'POST /v1/chat/stream': (_b, init) => stream.response(init) });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    result.current.type('Write a poem');
    void result.current.send.send();
    await settle();
    stream.send({ type: 'delta', text: 'Roses are' });
    await settle();
    await act(async () => result.current.send.stop());
    await settle();
    const rows = result.current.main.rows.messages;
    expect(rows[rows.length - 1]).toMatchObject({ content: 'Roses are' });
    expect(rows[rows.length - 1].id).toMatch(/^stopped-/);
    expect(be.find('POST /v1/conversations/c1/interject')[0].body).toMatchObject({ text: 'stop', kind: 'stop' });
  });

  it.each([
    ['while Korvi is only answering', [], 'Stopped.'],
    ['while a step of his is running', [{ type: 'tool_start', tool: 'web_search' }], "Stopping. I'll tell you what got done."],
  ])('the stop button says what it did %s, for 5 s', async (_when, frames, notice) => {
    const stream = openStream();
    backend({ 'POST /v1/chat/stream': (_b, init) => stream.response(init) });
    const { result } = screen();
    await act(() => result.current.main.fullLoad());
    result.current.type('Find me a flight');
    void result.current.send.send();
    await settle();
    for (const f of frames) stream.send(f);
    await settle();
    await act(async () => result.current.send.stop());
    await settle();
    expect(result.current.main.data.notice).toBe(notice);
    await act(async () => void (await vi.advanceTimersByTimeAsync(5000)));
    expect(result.current.main.data.notice).toBe('');
  });
});
