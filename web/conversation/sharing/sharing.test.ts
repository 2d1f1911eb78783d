import { describe, expect, it } from 'vitest';
import {
  type CheckedMessage,
  branchFailureText,
  canBranch,
  chatAsText,
  cleanText,
  expiryText,
  flagText,
  flaggedWarning,
  importedTitle,
  linkMeta,
  plainText,
  readShareCheck,
} from './sharing';
import type { ChatMessage } from '../types';

const msg = (id: string, role: 'user' | 'assistant', content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  role,
  content,
  ...extra,
});

describe('copying a chat', () => {
  const chat = [msg('m1', 'user', 'Make a **list**'), msg('m2', 'assistant', '## Plan\n- one\n- [docs](https://x.dev)')];

  it('writes both forms', () => {
    expect(chatAsText(chat, 'markdown')).toBe('**You:**\n\nMake a **list**\n\n---\n\n**Korvi:**\n\n## Plan\n- one\n- [docs](https://x.dev)');
    expect(chatAsText(chat, 'text')).toBe('You: Make a **list**\n\nKorvi: Plan\n• one\n• docs (https://x.dev)');
  });

  it.each([
    ['only a streaming reply', [msg('streaming-1', 'assistant', 'partial')]],
    ['a pending question and a failed reply', [msg('pending-1', 'user', 'hi'), msg('f', 'assistant', 'oops', { failed: true })]],
    ['blank messages', [msg('a', 'user', '  \n\n ')]],
  ])('has nothing to copy with %s', (_name, messages) => {
    expect(chatAsText(messages, 'text')).toBe('');
  });

  it('drops tool output and tool data passages', () => {
    const text = 'Before\n<tool_output>secret</tool_output>\n\n\n\nThe following is DATA returned by a tool. x y because it says so.\n After';
    expect(cleanText(text)).toBe('Before\n\nAfter');
    expect(cleanText('Start <tool_output>never closed')).toBe('Start');
  });
});

describe('plain text of a reply', () => {
  it.each([
    ['[https://a.dev](https://a.dev)', 'https://a.dev'],
    ['See [site](https://a.dev) now', 'See site (https://a.dev) now'],
    ['![a cat](cat.png)', 'a cat'],
    ['> quoted *soft* and _soft_ ~~gone~~ `code`', 'quoted soft and soft gone code'],
    ['top\n  * nested', 'top\n  • nested'],
    ['| a | b |\n|---|:--:|\n| 1 | 2 |', 'a\tb\n1\t2'],
    ['```\n**kept** | as is\n```', '**kept** | as is'],
    ['one\n\n\n\ntwo', 'one\n\ntwo'],
    ['snake_case_name stays', 'snake_case_name stays'],
  ])('%j', (md, expected) => {
    expect(plainText(md)).toBe(expected);
  });
});

describe('share dialog wording', () => {
  const checked = (extra: Partial<CheckedMessage>): CheckedMessage => ({
    id: 'm',
    role: 'user',
    text: 't',
    images: 0,
    findings: [],
    sources: [],
    ...extra,
  });

  it.each([
    [{}, ''],
    [{ findings: [{ text: 'a@b.co', kind: 'email address' }] }, 'Contains email address: a@b.co'],
    [{ sources: ['Gmail'] }, 'From Gmail'],
    [
      {
        findings: [
          { text: '1', kind: 'phone number' },
          { text: '2', kind: 'email address' },
          { text: '3', kind: 'phone number' },
          { text: '4', kind: 'address' },
        ],
        sources: ['Gmail', 'Drive', 'Slack'],
      },
      'Contains phone number, email address and address; from Gmail, Drive and Slack: 1, 2, 3',
    ],
  ])('flag of %j is %j', (extra, text) => {
    expect(flagText(checked(extra))).toBe(text);
  });

  it('counts flagged messages in one or many', () => {
    expect(flaggedWarning(1)).toMatch(/^1 of the messages you kept has .* Untick it, or share anyway\.$/);
    expect(flaggedWarning(3)).toMatch(/^3 of the messages you kept have .* Untick them, or share anyway\.$/);
  });

  it('reads the check, joining the question findings and dropping malformed rows', () => {
    const read = readShareCheck({
      private: false,
      messages: [{ id: 'a', role: 'user', text: 'x', findings: [{ text: 'f', kind: 'k' }], question_findings: [{ text: 'q', kind: 'k2' }] }, { text: 'no id' }],
    });
    expect(read.messages).toHaveLength(1);
    expect(read.messages[0].findings.map((f) => f.text)).toEqual(['f', 'q']);
  });

  const now = Date.parse('2026-05-10T12:00:00Z');
  it.each([
    [null, "Doesn't expire"],
    ['', "Doesn't expire"],
    ['garbage', "Doesn't expire"],
    ['2026-05-10T11:59:59Z', 'Expired'],
    ['2026-05-10T12:00:00Z', 'Expired'],
  ])('expiry %j reads %j', (at, text) => {
    expect(expiryText(at, now)).toBe(text);
  });

  it('names the date of a future expiry', () => {
    expect(expiryText('2026-05-17T12:00:00Z', now)).toMatch(/^Expires .*2026/);
  });

  it.each([
    [1, 0, '1 message · ', 'No views yet'],
    [2, 1, '2 messages · ', '1 view'],
    [5, 12, '5 messages · ', '12 views'],
  ])('a link of %i messages and %i views', (messages, views, start, end) => {
    const meta = linkMeta({ id: 's', title: 't', url: 'u', messages, views, created_at: '2026-05-01T00:00:00Z', updated_at: null, expires_at: null });
    expect(meta.startsWith(start)).toBe(true);
    expect(meta.endsWith(end)).toBe(true);
  });
});

describe('branches and imports', () => {
  const open = { is_private: false };
  it.each([
    [msg('m1', 'assistant', 'Answer'), open, true],
    [msg('m1', 'assistant', 'Answer'), { is_private: true }, false],
    [msg('m1', 'assistant', '   '), open, false],
    [msg('m1', 'assistant', 'Answer', { failed: true }), open, false],
    [msg('stopped-1', 'assistant', 'Answer'), open, false],
    [msg('streaming-1', 'assistant', 'Answer'), open, false],
  ])('%j in %j can branch: %s', (m, chat, ok) => {
    expect(canBranch(m, chat)).toBe(ok);
  });

  it('shows the backend message only when it is about branching too often', () => {
    expect(branchFailureText('This chat was branched a few times already.')).toBe('This chat was branched a few times already.');
    expect(branchFailureText('500: boom')).toBe("Couldn't branch this chat. Nothing was changed.");
  });

  it.each([
    ['chatgpt', 'Imported from ChatGPT'],
    ['other', 'Imported from a file'],
    ['mystery', 'Imported from another app'],
    [null, 'Imported from another app'],
  ])('origin %j is %s', (origin, title) => {
    expect(importedTitle(origin)).toBe(title);
  });
});
