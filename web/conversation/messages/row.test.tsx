import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MessageList } from './MessageList';
import { MessageRow } from './MessageRow';
import type { Message } from './types';

vi.mock('../../core/api', () => ({ mediaUrl: (kind: string, key: string) => `/${kind}/${key}` }));

const renderCard = () => null;

describe('message row', () => {
  afterEach(cleanup);

  it.each([
    ['the page’s row for a stopped reply', { id: 'stopped-5', content: 'The first half' }, true],
    ['the stored reply the user stopped', { id: 'a7', content: 'The first half', stopped_early: true }, true],
    ['a reply cut off by a failure, which has its own box', { id: 'unfinished-5', content: 'Half', stopped_early: true, retry_text: 'hi' }, false],
    ['an empty stop, whose text already says so', { id: 'stopped-6', content: 'Stopped. What was found so far is kept.' }, false],
    ['a finished reply', { id: 'a8', content: 'All of it.' }, false],
  ])('marks %s as stopped or not', (_name, fields, marked) => {
    render(<MessageRow message={{ role: 'assistant', ...fields }} files={[]} renderCard={renderCard} />);
    expect(screen.queryByTestId('stopped-note')?.textContent ?? null).toBe(marked ? 'Stopped' : null);
  });

  it('shows a failed reply as an alert with Try again, softened, and without reply actions', () => {
    const onRetry = vi.fn();
    const replyActions = vi.fn(() => <span>actions</span>);
    const message: Message = { id: 'failed-1', role: 'assistant', content: 'OpenAI said no', failed: true, retry_text: 'hi' };
    render(
      <MessageRow
        message={message}
        files={[]}
        renderCard={renderCard}
        onRetry={onRetry}
        slots={{ replyActions, softenFailedText: (t) => t.replace('OpenAI', 'the model') }}
      />,
    );
    expect(screen.getByRole('alert').textContent).toContain('the model said no');
    fireEvent.click(screen.getByText('Try again'));
    expect(onRetry).toHaveBeenCalledWith(message);
    expect(replyActions).not.toHaveBeenCalled();
  });

  it('names a user message’s attachments from the chat’s files and previews images', () => {
    const message: Message = { id: 'u1', role: 'user', content: 'look', attachment_ids: ['f2', 'gone', 'f1'] };
    const files = [
      { id: 'f1', name: 'plan.pdf', content_type: 'application/pdf' },
      { id: 'f2', name: 'cat.png', content_type: 'image/png', storage_key: 'k/cat.png' },
    ];
    const { container } = render(<MessageRow message={message} files={files} renderCard={renderCard} />);
    expect([...container.querySelectorAll('.attachment-chip')].map((c) => c.textContent?.trim())).toEqual(['cat.png', 'plan.pdf']);
    expect(container.querySelector('img.attachment-preview')?.getAttribute('src')).toBe('/uploads/k/cat.png');
  });

  it('opens a sent file in the viewer from its chip and from its picture', () => {
    const message: Message = { id: 'u1', role: 'user', content: 'look', attachment_ids: ['f2', 'f1'] };
    const files = [
      { id: 'f1', name: 'plan.pdf', content_type: 'application/pdf' },
      { id: 'f2', name: 'cat.png', content_type: 'image/png', storage_key: 'k/cat.png' },
    ];
    const asked: unknown[] = [];
    const onView = (e: Event) => asked.push((e as CustomEvent).detail);
    window.addEventListener('korvi:view-file', onView);
    render(<MessageRow message={message} files={files} renderCard={renderCard} />);
    fireEvent.click(screen.getByRole('button', { name: 'View cat.png' }));
    fireEvent.click(screen.getByText('plan.pdf'));
    window.removeEventListener('korvi:view-file', onView);
    expect(asked).toEqual([
      { kind: 'upload', id: 'f2', name: 'cat.png' },
      { kind: 'upload', id: 'f1', name: 'plan.pdf' },
    ]);
  });

  it.each([
    ['offers a second opinion on a settled reply', undefined, true],
    ['not while its review runs', { status: 'running' }, false],
  ])('%s', (_name, review, offered) => {
    render(
      <MessageRow
        message={{ id: 'a1', role: 'assistant', content: 'Done.', review, used_skills: ['Writing', 'Maps'] }}
        files={[]}
        renderCard={renderCard}
        onSecondOpinion={() => {}}
      />,
    );
    expect(screen.queryByText('Get a second opinion') !== null).toBe(offered);
    expect(screen.getByText('Using skill: Writing, Maps')).toBeTruthy();
  });

  it('draws the mode dividers where the turns change mode', () => {
    render(
      <MessageList
        messages={[
          { id: 'u1', role: 'user', content: 'a' },
          { id: 'a1', role: 'assistant', content: 'b', model: 'agent-mode' },
          { id: 'u2', role: 'user', content: 'c', agent_mode: 'chat' },
        ]}
        files={[]}
        renderCard={renderCard}
      />,
    );
    expect(screen.getAllByTestId('mode-divider').map((d) => d.getAttribute('aria-label'))).toEqual(['Agent mode from here', 'Back to chat']);
  });
});
