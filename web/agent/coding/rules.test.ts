import { describe, expect, it } from 'vitest';
import { cleanSummary } from './summary';
import { collapseDiff, diffLines } from './diff';
import { applyEvents, EMPTY_RUN, type RunEnd } from './runState';
import { sessionCardModel, type SessionInput } from './sessionModel';
import { defaultSiteName, previewAddress, siteNameProblem, webLink } from './siteName';

const NOW = Date.parse('2026-01-01T12:00:00Z');
const end = (fields: Partial<RunEnd>): RunEnd => ({
  stop_reason: 'finished',
  project_id: '',
  zip_artifact_id: '',
  private: false,
  preview_url: '',
  preview_until: '',
  ...fields,
});
const session = (fields: Partial<SessionInput>): SessionInput => ({
  taskId: 't1',
  title: 'Site',
  status: 'executing',
  filesWritten: 0,
  previewSeen: false,
  end: null,
  stopPressed: false,
  netlifyConnected: false,
  ...fields,
});

describe('the session card model', () => {
  it.each(['queued', 'planning', 'delegated', 'sandboxing', 'executing', 'awaiting_approval', 'paused'])(
    'a run in %s is still going and can be stopped',
    (status) => {
      const m = sessionCardModel(session({ status }), NOW);
      expect(m.phase).not.toBe('terminal');
      expect(m.badge).not.toBe('Nothing built');
      expect(m.actions).toContain('stop');
    },
  );

  it.each([
    ['cancelled without an end, files written', session({ status: 'cancelled', filesWritten: 2, end: end({ stop_reason: 'stopped' }) }), 'Stopped', 'Stopped. The files Korvi wrote were not kept.'],
    ['cancelled without an end, nothing written', session({ status: 'cancelled', end: end({ stop_reason: 'stopped' }) }), 'Nothing built', 'Nothing was built yet.'],
    ['stuck', session({ status: 'completed', end: end({ stop_reason: 'stuck', project_id: 'p1' }) }), 'Stopped early', 'Stopped early. It stopped making progress. Your files are saved.'],
    ['interrupted', session({ status: 'interrupted', filesWritten: 1 }), 'Interrupted', 'Korvi restarted while this was building.'],
    ['failed with a zip', session({ status: 'failed', end: end({ stop_reason: 'error', zip_artifact_id: 'z' }) }), 'Hit a problem', 'Hit a problem. The files saved before it are kept.'],
  ])('%s', (_name, input, badge, line) => {
    const m = sessionCardModel(input, NOW);
    expect([m.badge, m.line]).toEqual([badge, line]);
  });

  it('a private run with a zip keeps nothing and says so', () => {
    const m = sessionCardModel(session({ status: 'completed', filesWritten: 3, end: end({ private: true, zip_artifact_id: 'z', project_id: 'p' }) }), NOW);
    expect(m.actions).not.toContain('download');
    expect(m.notes).toContain('Private chat: the sandbox and its files are already erased.');
  });

  it('an expired preview is noted and not offered; a live one is', () => {
    const base = { status: 'completed', end: end({ zip_artifact_id: 'z', project_id: 'p', preview_url: 'https://x.example' }) };
    const past = sessionCardModel(session({ ...base, end: { ...base.end, preview_until: '2025-12-31T00:00:00Z' } }), NOW);
    expect(past.notes).toContain('The preview link expired.');
    expect(past.actions).not.toContain('preview');
    const live = sessionCardModel(session({ ...base, end: { ...base.end, preview_until: '2026-01-02T00:00:00Z' }, netlifyConnected: true }), NOW);
    expect(live.actions).toEqual(['preview', 'code', 'download', 'push_github', 'publish', 'publish_netlify', 'continue']);
  });
});

describe('run events', () => {
  const ev = (id: number, event_type: string, payload: Record<string, unknown> = {}, message = '') => ({ id, event_type, payload, message });

  it('a second edit of a path compares against the first edit, and old ids are skipped', () => {
    let s = applyEvents(EMPTY_RUN, [ev(1, 'coding.file_edit', { path: 'a.ts', content: 'one', before: 'zero' })]);
    s = applyEvents(s, [ev(2, 'coding.file_edit', { path: 'a.ts', content: 'two', before: 'stale' }), ev(1, 'coding.note', {}, 'dup')]);
    expect(s.files['a.ts']).toMatchObject({ content: 'two', before: 'one', edits: 2 });
    expect(s.notes).toEqual([]);
  });

  it('a cancelled run without an end record ends as stopped', () => {
    const s = applyEvents(EMPTY_RUN, [ev(1, 'coding.command', { command: 'npm test' }), ev(2, 'coding.output', { done: true, exit_code: 1 }), ev(3, 'task.cancelled')]);
    expect(s.terminal).toEqual([{ kind: 'command', text: 'npm test' }, { kind: 'exit', text: 'exit 1', ok: false }]);
    expect(s.end?.stop_reason).toBe('stopped');
    expect(s.done).toBe(true);
  });

  it('keeps the last 400 terminal lines', () => {
    const many = Array.from({ length: 450 }, (_, k) => ev(k + 1, 'coding.output', { text: `line ${k}` }));
    const s = applyEvents(EMPTY_RUN, many);
    expect(s.terminal).toHaveLength(400);
    expect(s.terminal[399].text).toBe('line 449');
    expect(s.raw).toHaveLength(300);
  });
});

describe('diffs', () => {
  it('on a tie drops the old line first', () => {
    expect(diffLines('a\nb', 'a\nc')).toEqual([
      { kind: 'same', text: 'a' },
      { kind: 'remove', text: 'b' },
      { kind: 'add', text: 'c' },
    ]);
  });

  it('keeps one line of context and folds the rest', () => {
    const lines = diffLines('1\n2\n3\n4\n5\n6', '1\n2\n3\n4\n5\nsix');
    expect(collapseDiff(lines).map((l) => l.text)).toEqual(['…', '5', '6', 'six']);
  });
});

describe('summaries', () => {
  it('moves checks and commands aside', () => {
    const note = 'Built your site.\n\n## Verification\n✓ builds\nnpm run build\n\n## Pages\nHome and About.\n$ ls\nexit code 0';
    const { text, details } = cleanSummary(note);
    expect(text).toBe('Built your site.\n\n## Pages\nHome and About.');
    expect(details).toEqual(['## Verification', '✓ builds', 'npm run build', '$ ls', 'exit code 0']);
  });
});

describe('site names and links', () => {
  it.each([
    ['My Café Site!!', 'my-caf-site'],
    ['A', 'my-site'],
  ])('the title %s gives %s', (title, name) => expect(defaultSiteName(title)).toBe(name));

  it.each([
    ['', 'Choose a name for your site.'],
    ['My', 'Use lower-case letters, numbers and hyphens only.'],
    ['ab', 'Use at least 3 characters.'],
    ['a'.repeat(41), 'Use 40 characters or fewer.'],
    ['a--b', "A hyphen can't start or end the name or come twice in a row."],
    ['fine-name', null],
  ])('the name %s: %s', (name, problem) => expect(siteNameProblem(name)).toBe(problem));

  it.each([
    ['https://x.example/a', 'https://x.example/a'],
    ['http://127.0.0.1:9/', 'http://127.0.0.1:9/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['not a url', null],
  ])('the link %s opens as %s', (url, out) => expect(webLink(url)).toBe(out));

  it('versions the preview address', () => {
    expect(previewAddress('https://p.example/', 3)).toBe('https://p.example/?korvi_v=3');
    expect(previewAddress('https://p.example/?a=1', 3)).toBe('https://p.example/?a=1&korvi_v=3');
  });
});
