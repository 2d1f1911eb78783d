import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chunked, json } from '../../core/fakeFetch.testkit';
import { SecondOpinions } from './OpinionCards';
import { useSecondOpinions } from './useSecondOpinions';

const frames = (...events: object[]) => events.map((e) => `data: ${JSON.stringify(e)}\n\n`);

/** Answers by "METHOD path": the stored list, the options, then each stream in turn. */
function backend(streams: (() => Response)[]) {
  const asked: unknown[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = String(url).replace(/^https?:\/\/[^/]+/, '');
      if (path.startsWith('/v1/second-opinions/stream')) {
        asked.push(JSON.parse(String(init.body)));
        return streams.shift()!();
      }
      if (path.startsWith('/v1/second-opinions/options'))
        return json({ providers: ['anthropic', 'openai', 'xai'].map((id) => ({ id, available: true })), default: 'openai' });
      return json([]);
    }),
  );
  return asked;
}

function Chat() {
  const o = useSecondOpinions('c1', false);
  return (
    <>
      <button type="button" onClick={() => o.ask('m1', null)}>
        ask
      </button>
      <SecondOpinions
        messageId="m1"
        cards={o.cards}
        privateChat={false}
        renderAnswer={(text) => <p>{text}</p>}
        onAsk={(p) => o.ask('m1', p)}
        onRetry={(c) => o.ask('m1', c.provider, c.key)}
        onCollapse={(c, v) => o.collapse(c.key, v)}
        onContinue={() => {}}
        canContinue
      />
    </>
  );
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('second opinions', () => {
  it('keeps the text of a stream that stopped early, retries it in place, then offers the next provider', async () => {
    const asked = backend([
      chunked(frames({ type: 'start', provider: 'openai', name: 'ChatGPT' }, { type: 'delta', text: 'Half an ' })),
      chunked(
        frames(
          { type: 'start', provider: 'openai', name: 'ChatGPT' },
          { type: 'delta', text: 'Whole answer' },
          { type: 'done', opinion: { id: 'op1', provider: 'openai', name: 'ChatGPT', answer: 'Whole answer', seconds: 1.25 } },
        ),
      ),
    ]);
    render(<Chat />);
    fireEvent.click(screen.getByRole('button', { name: 'ask' }));
    expect((await screen.findByRole('alert')).textContent).toContain("ChatGPT's answer stopped early, so it is unfinished. Try again.");
    expect(screen.getByText('Half an')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByText('Whole answer');
    expect(screen.getAllByTestId('opinion-card')).toHaveLength(1);
    expect(screen.getByRole('region', { name: 'Second opinion · ChatGPT' }).textContent).toContain('ChatGPT · 1.3 s');
    await screen.findByRole('button', { name: 'Get a third opinion' });
    expect(asked).toEqual([
      { message_id: 'm1', provider: null },
      { message_id: 'm1', provider: 'openai' },
    ]);
    await act(async () => {});
  });
});
