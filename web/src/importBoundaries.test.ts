// @vitest-environment node
// The lint rule that keeps imports running one way: app → features → core. It is checked on
// imports written as a file at each place would write them, so a rule that stops matching as the
// folders deepen fails here rather than letting a cross-feature import through.

import { ESLint } from 'eslint';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const WEB = resolve(import.meta.dirname, '..');
const eslint = new ESLint({ cwd: WEB });

async function boundaryErrors(file: string, from: string): Promise<number> {
  const [result] = await eslint.lintText(`import { x } from '${from}';\nexport const y = x;\n`, { filePath: resolve(WEB, file) });
  return result.messages.filter((m) => m.ruleId === 'no-restricted-imports').length;
}

describe('import boundaries', () => {
  it.each([
    ['conversation/screen/a.ts', '../../talk/engine', 1],
    ['conversation/a.ts', '../settings/tabs', 1],
    ['conversation/messages/approval/a.ts', '../../../app/MainScreen', 1],
    ['talk/engine/a.ts', '../../conversation/screen/useSend', 1],
    ['settings/a.tsx', '../update/lazy', 1],
    ['core/ui/a.tsx', '../../conversation/types', 1],
    ['core/a.ts', '../app/root', 1],
    ['account/contribution.tsx', '../conversation/messages', 1],
    ['agent/screen/a.tsx', '../../conversation/types', 1],
    ['account/contribution.tsx', '../core/contribution', 0],
    ['conversation/screen/a.ts', '../../core/api', 0],
    ['conversation/screen/a.ts', '../sidebar/groups', 0],
    ['talk/dock/a.ts', '../settings', 0],
    ['app/a.tsx', '../settings/SettingsDialog', 0],
    ['app/a.tsx', '../talk/panel', 0],
    ['src/a.tsx', '../conversation/screen/flatFills', 0],
  ])('%s importing %s breaks the rule %i time(s)', async (file, from, errors) => {
    expect(await boundaryErrors(file, from)).toBe(errors);
  });
});
