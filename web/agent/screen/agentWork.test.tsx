import { cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { useAgentWork, useTaskDetails } from './agentWork';
import type { ChatRow } from './types';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function Details({ deleted }: { deleted: () => void }) {
  const details = useTaskDetails({ openChat: () => {}, deleted });
  return (
    <>
      <button type="button" onClick={() => details.open('t1')}>
        Open task
      </button>
      {details.node}
    </>
  );
}

describe('task details in the workspace', () => {
  it('asks again for a task that is still running and then stops and deletes it', async () => {
    const calls: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const call = `${init.method ?? 'GET'} ${url}`;
        calls.push(call);
        if (call === 'GET /v1/tasks/t1/detail')
          return new Response(JSON.stringify({ id: 't1', title: 'Quarter summary', status: 'executing', conversation_available: true, conversation_id: 'c1', deletable: true }));
        if (call === 'DELETE /v1/tasks/t1') return new Response(JSON.stringify({ detail: 'running: Quarter summary' }), { status: 409 });
        return new Response(null, { status: 204 });
      }),
    );
    const deleted = vi.fn();
    render(
      <ConfirmProvider>
        <Details deleted={deleted} />
      </ConfirmProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open task' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Delete task' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    expect((await screen.findByRole('alertdialog', { name: /This task is still running/ })).textContent).toContain('“Quarter summary” is running right now.');
    fireEvent.click(screen.getByRole('button', { name: 'Stop and delete' }));
    await vi.waitFor(() => expect(deleted).toHaveBeenCalledTimes(1));
    expect(calls.filter((c) => c.startsWith('DELETE'))).toEqual(['DELETE /v1/tasks/t1', 'DELETE /v1/tasks/t1?stop=true']);
    expect(screen.queryByTestId('task-details')).toBeNull();
  });
});

describe('agent work beside the message list', () => {
  it('keeps the rows\' activity slot unchanged while a reply streams', () => {
    const rows = (text: string): ChatRow[] => [
      { id: 'm1', role: 'user', content: 'Make the posters' },
      { id: 'streaming-1', role: 'assistant', content: text },
    ];
    const { result, rerender } = renderHook(({ messages }) => useAgentWork({ conversation: null, aiMode: 'cloud', messages, replying: true, tasks: [] }), {
      initialProps: { messages: rows('On') },
    });
    const before = result.current.forMessage;
    rerender({ messages: rows('On it') });
    expect(result.current.forMessage).toBe(before);
    rerender({ messages: [...rows('On it.'), { id: 'm3', role: 'assistant', content: '' }] });
    expect(result.current.forMessage).not.toBe(before);
  });
});
