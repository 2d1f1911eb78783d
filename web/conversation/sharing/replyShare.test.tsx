import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { track } from '../../core/usage';
import { ReplyActions } from './ReplyActions';
import { ShareReplyDialog } from './ShareReplyDialog';
import { quotedQuestion, readSharedReplies, sharedReplyMeta } from './replyShare';
import { SHARED_LINKS_TEXT, SharedChatLinks } from './SharedLinks';

vi.mock('../../core/usage', () => ({ track: vi.fn() }));

const writeText = vi.fn(async (_text: string) => {});
beforeEach(() => {
  writeText.mockClear();
  vi.mocked(track).mockClear();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const reply = { id: 'm1', role: 'assistant' as const, content: 'It opened in **2018**.' };

describe('reply actions', () => {
  it.each([
    [false, 'It opened in 2018.', 'Copied', 'text'],
    [true, 'It opened in **2018**.', 'Markdown copied', 'markdown'],
  ])('copy with Alt %s', async (alt, copied, note, what) => {
    render(<ReplyActions message={reply} privateChat={false} onShareLink={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: 'Copy reply' }), { altKey: alt });
    expect((await screen.findByRole('status')).textContent).toBe(note);
    expect(writeText).toHaveBeenCalledWith(copied);
    expect(track).toHaveBeenCalledWith('reply.copied', { what });
  });

  it('sends no usage from a private chat and offers no link there', async () => {
    const onShareLink = vi.fn();
    render(<ReplyActions message={reply} privateChat onShareLink={onShareLink} />);
    fireEvent.click(screen.getByRole('button', { name: 'Copy reply' }));
    await screen.findByRole('status');
    expect(track).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Share this reply' }));
    expect(screen.queryByRole('menuitem', { name: 'Copy link…' })).toBeNull();
    expect(screen.getByText(/Private chats can't be shared by a link/)).toBeTruthy();
  });
});

describe('sharing a reply as a link', () => {
  it('warns about personal details, shares anyway with the question, and copies the link', async () => {
    const calls = fakeFetch(
      json({ private: false, question: 'Mail me at a@b.example about the tunnel', findings: [], question_findings: [{ text: 'a@b.example', kind: 'email address' }], sources: [] }),
      json({ id: 's1', url: 'https://cloud.example/shared/abc', expires_at: null, views: 0, with_question: true }, 201),
    );
    render(<ShareReplyDialog messageId="m1" onClose={vi.fn()} />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('This could share personal details:');
    expect(alert.textContent).toContain('email address');
    fireEvent.click(screen.getByRole('checkbox', { name: /Show the question above the reply/ }));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: /Show the question above the reply/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Share anyway' }));
    expect((await screen.findByRole('status')).textContent).toContain('Link copied.');
    expect(JSON.parse(String(calls.mock.calls[1][1]?.body))).toEqual({ include_question: true, expires_days: null, confirmed: true });
    expect(writeText).toHaveBeenCalledWith('https://cloud.example/shared/abc');
    expect(track).toHaveBeenCalledWith('reply.shared', { method: 'link' });
  });

  it('goes no further than the explanation for a private reply', async () => {
    fakeFetch(json({ private: true, message: 'Private chats stay here.' }));
    render(<ShareReplyDialog messageId="m1" onClose={vi.fn()} />);
    expect(await screen.findByText('Private chats stay here.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Create link' })).toBeNull();
  });

  it('cuts the question at 80 characters', () => {
    expect(quotedQuestion('q'.repeat(81))).toBe(`“${'q'.repeat(80)}…”`);
    expect(quotedQuestion(' short ')).toBe('“short”');
  });
});

describe('shared replies in settings', () => {
  it.each([
    [{ id: 's1', expires_at: null, views: 0, with_question: true }, "Doesn't expire · No views yet · with the question"],
    [{ id: 's2', expires_at: '2000-01-01T00:00:00Z', views: 1 }, 'Expired · 1 view'],
  ])('%o reads %s', (share, meta) => expect(sharedReplyMeta(readSharedReplies({ shares: [share] })[0])).toBe(meta));

  it('lists each shared reply under Replies, unnamed ones as "A reply"', async () => {
    fakeFetch(json({ shares: [{ id: 's1', url: 'https://x.example/a', preview: '', views: 2 }], chats: [], signed_in: true }));
    render(<SharedChatLinks />);
    expect(await screen.findByRole('heading', { name: 'Replies' })).toBeTruthy();
    expect(screen.getByText('A reply')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Chats' })).toBeNull();
  });

  it.each([
    ['nothing shared yet', json({ shares: [], chats: [], signed_in: true }), [SHARED_LINKS_TEXT.empty], [SHARED_LINKS_TEXT.signedOut]],
    ['not signed in', json({ shares: [], chats: [], signed_in: false }), [SHARED_LINKS_TEXT.signedOut], [SHARED_LINKS_TEXT.empty]],
    ['a failed load', json({ detail: 'Korvi Cloud is down' }, 503), ['Korvi Cloud is down'], [SHARED_LINKS_TEXT.empty]],
  ])('says what it has after loading: %s', async (_case, reply, shown, hidden) => {
    fakeFetch(reply);
    render(<SharedChatLinks />);
    expect(screen.getByText(SHARED_LINKS_TEXT.loading)).toBeTruthy();
    expect(await screen.findByText(SHARED_LINKS_TEXT.intro)).toBeTruthy();
    expect(screen.queryByText(SHARED_LINKS_TEXT.loading)).toBeNull();
    for (const text of shown) expect(screen.getByText(text, { exact: false })).toBeTruthy();
    for (const text of hidden) expect(screen.queryByText(text)).toBeNull();
  });
});
