import { describe, expect, it, vi } from 'vitest';
import { type RestoreOps, emptyOrNewChat, restoreConversation } from './restore';
import { FILE_PROMPT, IMAGE_PROMPT, STILL_OPENING, type SendInput, planSend, titleFromText } from './sendPlan';
import { progressLine, uploadAll, uploadErrorText } from './uploads';
import { compactNotice } from './useChatOps';
import { estimateStartedWithoutTask, selfTestRunning } from './usePolls';
import type { ChatFile, Conversation } from '../types';

const png: ChatFile = { id: 'f1', content_type: 'image/png', extraction_status: 'ready' };
const pdf: ChatFile = { id: 'f2', content_type: 'application/pdf' };
const reading: ChatFile = { id: 'f3', extraction_status: 'processing' };

describe('what a send becomes', () => {
  const base: SendInput = { text: '  Hello  ', typed: true, retry: false, replyRunning: false, settingUp: false, attachments: [], hasChat: true };
  it.each<[string, Partial<SendInput>, ReturnType<typeof planSend>]>([
    ['a typed text is sent trimmed', {}, { kind: 'send', message: 'Hello' }],
    ['only an image attached: the image prompt', { text: ' ', attachments: [pdf, png] }, { kind: 'send', message: IMAGE_PROMPT }],
    ['only other files attached: the file prompt', { text: '', attachments: [pdf] }, { kind: 'send', message: FILE_PROMPT }],
    ['a file still opening stops the send', { attachments: [png, reading] }, { kind: 'error', text: STILL_OPENING }],
    ['nothing to send', { text: ' ' }, { kind: 'ignore' }],
    ['typed before the open chat has loaded: it waits for it', { hasChat: false }, { kind: 'wait' }],
    ['handed over with no open chat', { hasChat: false, typed: false }, { kind: 'ignore' }],
    ['a second send while the first is set up is dropped', { settingUp: true }, { kind: 'drop' }],
    ['typed while a reply runs: an interjection that clears the draft', { replyRunning: true }, { kind: 'interject', text: 'Hello', clearDraft: true }],
    ['handed over while a reply runs: an interjection', { replyRunning: true, typed: false, attachments: [pdf] }, { kind: 'interject', text: 'Hello', clearDraft: false }],
    ['typed with files while a reply runs: the draft waits', { replyRunning: true, attachments: [pdf] }, { kind: 'ignore' }],
  ])('%s', (_name, change, plan) => {
    expect(planSend({ ...base, ...change })).toEqual(plan);
  });

  it.each([
    ['  many   spaces\nand lines ', 'many spaces and lines'],
    ['', 'New conversation'],
    ['x'.repeat(60), 'x'.repeat(60)],
    ['y'.repeat(61), `${'y'.repeat(57)}...`],
  ])('title from %j', (text, title) => expect(titleFromText(text)).toBe(title));
});

describe('restoring the chat a project opens on', () => {
  const conv = (id: string, message_count: number, title = 'Chat'): Conversation => ({ id, message_count, title });
  function ops(messages: Record<string, { role: 'user' | 'assistant'; content: string }[]>, list: Conversation[]) {
    return {
      messages: vi.fn(async (id: string) => {
        if (!(id in messages)) throw new Error('404: gone');
        return messages[id].map((m, i) => ({ id: `${id}-${i}`, ...m }));
      }),
      conversations: vi.fn(async () => list),
      rename: vi.fn(async () => ({})),
      create: vi.fn(async () => conv('new', 0, 'New conversation')),
    } satisfies RestoreOps;
  }

  it.each<[string, Parameters<typeof ops>, string | null, string, [string, string] | null]>([
    ['the last chat, when it is still empty', [{ a: [] }, [conv('a', 0)]], 'a', 'a', null],
    [
      'an empty chat of the project when the last one has messages, renaming the last one from its first message',
      [{ a: [{ role: 'assistant', content: 'hi' }, { role: 'user', content: ' Plan  my trip ' }] }, [conv('a', 2, 'New conversation'), conv('b', 0)]],
      'a',
      'b',
      ['a', 'Plan my trip'],
    ],
    ['a titled chat keeps its title', [{ a: [{ role: 'user', content: 'x' }] }, [conv('a', 1), conv('b', 0)]], 'a', 'b', null],
    ['a new chat when none is empty', [{ a: [{ role: 'user', content: 'x' }] }, [conv('a', 1)]], 'a', 'new', null],
    ['a stored chat that is gone falls through', [{}, [conv('b', 0)]], 'gone', 'b', null],
    ['without a stored id, the default chat', [{ d: [] }, [conv('d', 0)]], null, 'd', null],
  ])('%s', async (_name, [messages, list], stored, opened, renamed) => {
    const o = ops(messages, list);
    const got = await restoreConversation(o, 'p1', stored, conv('d', 0));
    expect(got.id).toBe(opened);
    if (renamed) expect(o.rename).toHaveBeenCalledWith(...renamed);
    else expect(o.rename).not.toHaveBeenCalled();
    expect(o.create).toHaveBeenCalledTimes(opened === 'new' ? 1 : 0);
  });

  it('makes one empty chat when two start-up loads restore at once', async () => {
    const o = ops({ a: [{ role: 'user', content: 'x' }] }, [conv('a', 1)]);
    const [first, second] = await Promise.all([
      restoreConversation(o, 'p1', 'a', null),
      restoreConversation(o, 'p1', 'a', null),
    ]);
    expect([first.id, second.id]).toEqual(['new', 'new']);
    expect(o.create).toHaveBeenCalledTimes(1);
    // Once it is made, a later start that again finds none makes another.
    await restoreConversation(o, 'p1', 'a', null);
    expect(o.create).toHaveBeenCalledTimes(2);
  });
});

describe('the chat New chat opens', () => {
  const conv = (id: string, message_count: number, more: Partial<Conversation> = {}): Conversation => ({ id, message_count, title: 'New conversation', ...more });
  it.each<[string, Conversation[] | Error, string]>([
    ['the empty chat the project already has', [conv('a', 3), conv('b', 0)], 'b'],
    ['a new one when every chat has messages', [conv('a', 3)], 'new'],
    ['not a private or archived empty chat', [conv('p', 0, { is_private: true }), conv('x', 0, { archived_at: '2026-01-01' })], 'new'],
    ['a new one when the list cannot be read', new Error('500'), 'new'],
  ])('%s', async (_name, list, opened) => {
    const create = vi.fn(async () => conv('new', 0));
    const conversations = vi.fn(async () => (list instanceof Error ? Promise.reject(list) : list));
    expect((await emptyOrNewChat({ conversations, create }, 'p1')).id).toBe(opened);
    expect(conversations).toHaveBeenCalledWith('p1');
    expect(create).toHaveBeenCalledTimes(opened === 'new' ? 1 : 0);
  });
});

describe('attaching files', () => {
  it.each([
    [0, 'Uploading a.pdf… 0%'],
    [0.374, 'Uploading a.pdf… 37%'],
    [0.999, 'Opening a.pdf…'],
    [1, 'Opening a.pdf…'],
  ])('progress %d reads %j', (f, line) => expect(progressLine('a.pdf', f)).toBe(line));

  it.each([
    [new Error('413: That file is too big. The limit is 25 MB.'), 'That file is too big. The limit is 25 MB.'],
    [new Error('413: '), 'That file is too big to attach.'],
    [new Error('500: Disk full'), 'Disk full'],
    [new Error(''), "The upload didn't finish. Try again."],
    ['odd', "The upload didn't finish. Try again."],
  ])('error %s reads %j', (err, text) => expect(uploadErrorText(err)).toBe(text));

  it('a 413 on the first file still uploads the second, in order, and ends with an empty progress line', async () => {
    const lines: string[] = [];
    const added: string[] = [];
    const files = [new File(['x'], 'big.bin'), new File(['y'], 'ok.txt')];
    const errors = await uploadAll(files, {
      upload: async (file, onProgress) => {
        onProgress(0.5);
        if (file.name === 'big.bin') throw new Error('413: That file is too big. The limit is 25 MB.');
        onProgress(1);
        return { id: file.name };
      },
      progress: (l) => lines.push(l),
      added: (f) => added.push(f.id),
    });
    expect(errors).toEqual(['That file is too big. The limit is 25 MB.']);
    expect(added).toEqual(['ok.txt']);
    expect(lines).toEqual(['Uploading big.bin… 0%', 'Uploading big.bin… 50%', 'Uploading ok.txt… 0%', 'Uploading ok.txt… 50%', 'Opening ok.txt…', '']);
  });
});

describe('summarising a chat', () => {
  it.each<[unknown, { compactions?: unknown; percent?: unknown } | null, string]>([
    [1, { compactions: 2, percent: 31 }, 'Summarized the earlier messages — this chat now uses 31% of its memory.'],
    [undefined, { compactions: 1, percent: 12 }, 'Summarized the earlier messages — this chat now uses 12% of its memory.'],
    [2, { compactions: 2, percent: 80 }, 'Nothing to summarize yet: the chat is still short, so Korvi keeps every message word for word.'],
    [0, null, 'Nothing to summarize yet: the chat is still short, so Korvi keeps every message word for word.'],
  ])('from %j to %j', (before, after, notice) => expect(compactNotice(before, after)).toBe(notice));
});

describe('polls that follow cards in the chat', () => {
  const m = (...cards: object[]) => ({ cards: cards as { type?: unknown }[] });
  const estimate = (status: string, task_id?: string) => ({ type: 'scan_estimate', status, task_id });

  it.each([
    ['a started estimate whose task is unknown', [m(estimate('started', 't9'))], true],
    ['a started estimate whose task is listed', [m(estimate('started', 't1'))], false],
    ['an estimate not started yet', [m(estimate('offered', 't9'))], false],
    ['a started estimate without a task', [m(estimate('started'))], false],
  ])('%s: reload at once is %s', (_case, messages, reload) => {
    expect(estimateStartedWithoutTask(messages, new Set(['t1']))).toBe(reload);
  });

  const started = m({ type: 'selftest_estimate', status: 'started' });
  const offered = m({ type: 'selftest_estimate' });
  const summary = m({ type: 'selftest', level: 'full' });
  it.each([
    ['started with no summary yet', [started], true],
    ['started, then its summary', [started, summary], false],
    ['an old summary, then a new start', [started, summary, m(), started], true],
    ['only offered', [offered], false],
    ['nothing', [m()], false],
  ])('self-test %s: polling is %s', (_case, messages, polling) => {
    expect(selfTestRunning(messages)).toBe(polling);
  });
});
