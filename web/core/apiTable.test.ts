import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAuthToken } from './api';
import { api } from './apiTable';
import { accountRows } from './api/rows/accountRows.testkit';
import { connectorRows } from './api/rows/connectorRows.testkit';
import { FORM, type Row, blob } from './api/rows/row.testkit';
import { sessionRows } from './api/rows/sessionRows.testkit';
import { workRows } from './api/rows/workRows.testkit';
import { callOf, fakeFetch, json } from './fakeFetch.testkit';

// Every operation's rows, grouped as the operation table's group files are.
const rows: Row[] = [...sessionRows, ...workRows, ...accountRows, ...connectorRows];

type Sent = { wire: string; body: unknown; headers: Headers };

class RecordingXhr {
  static sent: Sent[] = [];
  upload = {};
  status = 200;
  responseText = '{}';
  private wire = '';
  private headers = new Headers();
  onload?: () => void;
  open(method: string, url: string) {
    this.wire = `${method} ${url}`;
  }
  setRequestHeader(name: string, value: string) {
    this.headers.set(name, value);
  }
  send(body: unknown) {
    RecordingXhr.sent.push({ wire: this.wire, body, headers: this.headers });
    this.onload?.();
  }
}

async function sentBy(name: keyof typeof api, args: unknown[]): Promise<Sent[]> {
  RecordingXhr.sent = [];
  const fetch = fakeFetch(json({}));
  await (api[name] as (...a: unknown[]) => Promise<unknown>)(...args);
  const fetched = fetch.mock.calls.map((_, i) => {
    const c = callOf(fetch, i);
    return { wire: `${c.method} ${c.url}`, body: c.body, headers: c.headers };
  });
  return [...fetched, ...RecordingXhr.sent];
}

beforeEach(() => {
  clearAuthToken();
  vi.stubGlobal('XMLHttpRequest', RecordingXhr);
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:shot');
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('api table', () => {
  it('names every operation once and nothing else', () => {
    const names = new Set(rows.map(([name]) => name));
    expect(names.size).toBe(Object.keys(api).length);
    expect([...names].sort()).toEqual(Object.keys(api).sort());
  });

  it.each(rows)('%s %j sends %s', async (name, args, wire, body) => {
    const sent = await sentBy(name, args);
    expect(sent.map((s) => s.wire)).toEqual([wire]);
    const [{ body: actual, headers }] = sent;
    if (body === FORM) expect(actual).toBeInstanceOf(FormData);
    else if (body === undefined) expect(actual ?? undefined).toBeUndefined();
    else {
      expect(actual).toBe(JSON.stringify(body));
      expect(headers.get('Content-Type')).toBe('application/json');
    }
  });

  it.each([
    ['uploadFile', ['c1', blob], [['file', 'blob']]],
    ['uploadProjectFile', ['p1', blob], [['file', 'blob'], ['caption', '']]],
    ['uploadProjectFile', ['p1', blob, 'Plan'], [['file', 'blob'], ['caption', 'Plan']]],
    ['putProfilePhoto', [blob, 'account'], [['photo', 'blob']]],
    [
      'importSkill',
      [[{ file: blob, path: 'sk/SKILL.md' }, { file: blob, path: 'sk/ref/a.md' }]],
      [['files', 'sk/SKILL.md'], ['files', 'sk/ref/a.md']],
    ],
  ] as [keyof typeof api, unknown[], string[][]][])('%s sends the form fields', async (name, args, fields) => {
    const [{ body }] = await sentBy(name, args);
    const entries = [...(body as FormData).entries()].map(([k, v]) => [k, typeof v === 'string' ? v : v.name]);
    expect(entries).toEqual(fields);
  });

  it('returns what the request routine returns', async () => {
    fakeFetch(json({ ok: true }));
    await expect(api.health<{ ok: boolean }>()).resolves.toEqual({ ok: true });
    fakeFetch(json({ detail: 'nope' }, 409));
    await expect(api.deleteProject('p1')).rejects.toThrow('409: nope');
    await expect(api.taskShot('t1', 'a.png')).rejects.toThrow('409');
  });
});
