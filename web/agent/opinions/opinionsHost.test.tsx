import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatRow } from '../screen/types';
import { useOpinionsHost } from './opinionsHost';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const chatGpt = { id: 'op1', message_id: 'm1', conversation_id: 'c1', provider: 'openai', name: 'ChatGPT', status: 'done', answer: 'Another view.' };

function Opinions({ choose, notice }: { choose: (provider: string) => void; notice: (line: string) => void }) {
  const slots = useOpinionsHost({ conversationId: 'c1', privateChat: false, notice, choose, renderAnswer: (text) => <p>{text}</p> });
  return <>{slots.opinions({ id: 'm1', role: 'assistant', content: 'A reply.' } as ChatRow)}</>;
}

describe('continuing with the AI that gave a second opinion', () => {
  it.each([
    ['the switch is made', 204, ['openai'], 'Your next message goes to ChatGPT. Change it any time in the model picker.'],
    ['the switch is refused', 500, [], "Couldn't switch to ChatGPT."],
  ])('sets the model picker only when %s', async (_, status, chosen, line) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        if (url.startsWith('/v1/second-opinions?')) return new Response(JSON.stringify([chatGpt]));
        if (init.method === 'POST' && url === '/v1/second-opinions/continue') return new Response(status === 204 ? null : '{}', { status });
        return new Response(JSON.stringify({ providers: [], default: null }));
      }),
    );
    const choose = vi.fn();
    const notice = vi.fn();
    render(<Opinions choose={choose} notice={notice} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Continue with ChatGPT' }));
    await act(async () => {});
    await vi.waitFor(() => expect(notice).toHaveBeenCalledWith(line));
    expect(choose.mock.calls.map((c) => c[0])).toEqual(chosen);
  });
});
