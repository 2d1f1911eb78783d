import { describe, expect, it } from 'vitest';
import { explainCommand, looksTechnical, stepTitle } from './plainSteps';
import { feedRows, kindSummary } from './rows';
import { formatDuration, jobTime, runTimerText } from './timer';
import type { ActivityStep } from './types';

describe('command lines in plain words', () => {
  it.each([
    ['npm run build && npm test', 'Build the project'],
    ['npm ci', "Install the project's packages"],
    ['pip3 install -r requirements.txt && pytest', "Install the project's packages"],
    ['yarn run test', 'Run the tests'],
    ['npx vitest run', 'Run the tests'],
    ['pnpm dev', 'Start the preview'],
    ['flask run --port 5000', 'Start the preview'],
    ['npx tsc --noEmit', 'Check the code'],
    ['git add -A && git commit -m x', 'Save the work'],
    ['git diff HEAD', 'Look at what changed'],
    ['ffprobe clip.mp4', 'Work on the video'],
    ['magick in.png out.jpg', 'Work on the picture'],
    ['ls -la src', 'Look at the files'],
    ['sed -n 1,20p app.py', 'Read a file'],
    ['cat notes.md | grep TODO', 'Read a file'],
    ['mkdir -p out', 'Make a folder'],
    ['python3 -u scripts/run.py', 'Run a script'],
    ['node server.mjs', 'Run a script'],
    ['curl -s https://example.org', 'Fetch something from the web'],
    ['echo hi', 'Run a command'],
    ['MAKE', 'Build the project'],
  ])('%s → %s', (line, text) => {
    expect(explainCommand(line)).toBe(text);
  });
});

describe('the technical look', () => {
  it.each([
    ['npm run build && npm test', true],
    ['Read the brief', false],
    ['cd src', true],
    ['Checked the layout --fix', true],
    ['Opened ./src/app files', true],
    ['C:\\temp', true],
    ['shot.png saved as frame_0042', true],
    ['Cost is $5', true],
    ['Wrote the summary for the report', false],
    ['Compared the well-known options', false],
  ])('%s → %s', (text, technical) => {
    expect(looksTechnical(text)).toBe(technical);
  });
});

describe('step titles', () => {
  const long = 'Wrote a careful summary of everything '.repeat(20);
  it.each([
    [{ kind: 'command', title: 'npm run build && npm test' }, 'Build the project'],
    [{ kind: 'read', title: '  cat   src/index.ts ' }, 'Read a file'],
    [{ kind: 'mystery', title: '' }, 'Working'],
    [{ kind: 'edit', text: 'Tidied   the   intro  ' }, 'Tidied the intro'],
    [{ kind: 'think', title: long }, long.replace(/\s+/g, ' ').slice(0, 120).trimEnd()],
    [{ kind: 'note', title: long }, long.slice(0, 400)],
  ])('%o', (step, title) => {
    expect(stepTitle(step)).toBe(title);
  });
});

const step = (over: Partial<ActivityStep> & { id: number }): ActivityStep => ({
  key: `k${over.id}`,
  run: { kind: 'coding', id: 'r1' },
  kind: 'edit',
  status: 'done',
  group: 'g1',
  ...over,
});

describe('rows of a run', () => {
  it('folds only adjacent finished steps and numbers a key that opens several rows', () => {
    const steps = [
      step({ id: 1 }),
      step({ id: 2 }),
      step({ id: 3, kind: 'command', status: 'running' }),
      step({ id: 4 }),
      step({ id: 5, kind: 'read', group: 'g2' }),
    ];
    const rows = feedRows(steps, { g1: { count: 2, summary: 'Tidied two pages' }, g2: { count: 1, summary: 'Read the brief' } });
    expect(rows.map((r) => [r.type, r.key, r.type === 'group' ? r.summary : ''])).toEqual([
      ['group', 'g1#1', 'Edited 2 files'],
      ['step', 'coding:r1:k3', ''],
      ['group', 'g1#2', 'Edited 1 file'],
      ['group', 'g2', 'Read the brief'],
    ]);
  });

  it.each([
    [{ count: 3, summary: 'Tidied' }, 'Edited 2 files'],
    [{ count: 2, summary: '  ' }, 'Edited 2 files'],
    [{ count: 2, summary: 'Tidied two pages' }, 'Tidied two pages'],
  ])('takes the server summary %o only when it matches', (served, shown) => {
    const rows = feedRows([step({ id: 1 }), step({ id: 2 })], { g1: served });
    expect(rows).toMatchObject([{ type: 'group', summary: shown }]);
  });

  it('keeps notes, background, inspect and ungrouped steps on their own rows', () => {
    const rows = feedRows([
      step({ id: 1, kind: 'note', title: 'Plan ready' }),
      step({ id: 2, kind: 'note', title: '' }),
      step({ id: 3, background: true }),
      step({ id: 4, kind: 'inspect' }),
      step({ id: 5, group: null }),
    ]);
    expect(rows.map((r) => r.type)).toEqual(['note', 'step', 'step', 'step']);
  });

  it('summarises kinds in table order with other kinds as steps', () => {
    const kinds = ['command', 'read', 'mystery', 'read', 'background_end'];
    expect(kindSummary(kinds.map((kind, i) => step({ id: i, kind })))).toBe('Read 2 files · Ran 1 command · 2 steps');
  });
});

describe('timers', () => {
  const start = '2026-01-01T10:00:00Z';
  const now = Date.parse('2026-01-01T10:01:05Z');
  it.each([
    ['done', start, '2026-01-01T10:01:05Z', 'Worked for 1m 5s'],
    ['working', start, null, 'Working for 1m 5s'],
    ['cancelled', start, '2026-01-01T10:00:03Z', 'Stopped after 3s'],
    ['failed', start, 'garbage', 'Stopped after 1m 5s'],
    ['done', 'garbage', null, 'Worked'],
  ])('%s from %s to %s', (status, from, to, text) => {
    expect(runTimerText(status, from, to, now)).toBe(text);
  });

  it.each([
    [-4, '0s'],
    [59.9, '59s'],
    [65, '1m 5s'],
    [3599, '59m 59s'],
    [7384, '2h 3m'],
  ])('%s s → %s', (s, text) => {
    expect(formatDuration(s)).toBe(text);
  });

  it('times jobs by their own seconds once finished', () => {
    expect(jobTime({ status: 'running', started_at: start }, now)).toBe('1m 5s');
    expect(jobTime({ status: 'done', started_at: start, ended_at: '2026-01-01T10:00:09Z', seconds: 4 }, now)).toBe('4s');
    expect(jobTime({ status: 'failed', started_at: 'x' }, now)).toBe('');
  });
});
