import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppFileViewer } from './fileViewerHost';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function viewing(reply: Record<string, unknown>) {
  vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ mode: 'text', ...reply }), { status: 200 })));
  return render(<AppFileViewer target={{ kind: 'artifact', id: 'x', name: String(reply.name) }} onClose={() => {}} />);
}

describe('the file viewer in the workspace', () => {
  it.each([
    ['by its name', { name: 'notes.md', content_type: 'application/octet-stream' }],
    ['by its type', { name: 'notes', content_type: 'text/markdown; charset=utf-8' }],
  ])('draws a Markdown file as a reply is drawn, known %s', async (_how, reply) => {
    const { container } = viewing({ ...reply, text: '# Plan\n\n- **one**\n- two\n' });
    await screen.findByTestId('viewer-markdown');
    expect(container.querySelector('h1')?.textContent).toBe('Plan');
    expect(container.querySelector('li strong')?.textContent).toBe('one');
    expect(container.textContent).not.toContain('# Plan');
  });

  it('keeps other text files as they are', async () => {
    const { container } = viewing({ name: 'a.txt', content_type: 'text/plain', text: '# not a heading' });
    await vi.waitFor(() => expect(container.querySelector('pre')?.textContent).toBe('# not a heading'));
    expect(screen.queryByTestId('viewer-markdown')).toBeNull();
  });
});
