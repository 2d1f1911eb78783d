import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConnectorHints } from './ConnectorHints';
import { type HintsView, hintsHeading, hintsOneLine, readHints } from './hints';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const entry = (name: string, devices: string[] = []) => ({ connector: name.toLowerCase(), name, line: `${name} on your phone`, devices });
const view = (over: Partial<HintsView>): HintsView => ({ signed_in: true, enabled: true, ask: false, others: [], apple: [], ...over });

describe('connector hints', () => {
  it.each([
    ['six entries: the first four and how many more', view({ others: ['Mail', 'Chat', 'Drive', 'Calendar', 'Notes', 'Tasks'].map((n) => entry(n, ['phone'])) }), 'Also connected on your phone: Mail, Chat, Drive, Calendar and 2 more. '],
    ['two devices named across entries', view({ others: [entry('Mail', ['phone', 'laptop']), entry('Chat', ['tablet', 'phone'])] }), 'Also connected on your phone, laptop and tablet: Mail, Chat. '],
    ['no device names', view({ others: [entry('Mail')] }), 'Also connected on your other devices: Mail. '],
    ['switched off', view({ enabled: false, others: [entry('Mail')] }), null],
    ['not signed in', view({ signed_in: false, others: [entry('Mail')] }), null],
    ['nothing elsewhere', view({}), null],
  ])('one line with %s', (_name, v, line) => {
    expect(hintsOneLine(v)).toBe(line);
  });

  it('reads a reply leniently and heads the card with the distinct devices', () => {
    const v = readHints({ signed_in: true, enabled: true, others: [entry('Mail', ['phone']), { name: 'broken' }, null], apple: 'x' });
    expect(v?.others.map((o) => o.name)).toEqual(['Mail']);
    expect(v?.apple).toEqual([]);
    expect(hintsHeading(v?.others ?? [])).toBe('Also connected on your phone');
    expect(readHints(null)).toBeNull();
  });

  it('asks first; Yes switches the list on and reads the view again', async () => {
    let answer = view({ enabled: false, ask: true });
    const calls: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init?: RequestInit) => {
        calls.push(`${init?.method ?? 'GET'} ${url} ${init?.body ?? ''}`.trim());
        return new Response(JSON.stringify(url.endsWith('/v1/connector-hints') ? answer : {}), { status: 200 });
      }),
    );
    render(<ConnectorHints />);
    await screen.findByText('Show my connections on my other devices?');
    answer = view({ others: [entry('Mail', ['phone'])] });
    fireEvent.click(screen.getByRole('button', { name: 'Yes' }));
    await screen.findByRole('heading', { name: 'Also connected on your phone' });
    expect(calls).toEqual(['GET /v1/connector-hints', 'PUT /v1/connector-hints/switch {"enabled":true}', 'GET /v1/connector-hints']);
    expect(screen.queryByText('Show my connections on my other devices?')).toBeNull();
    vi.unstubAllGlobals();
  });
});
