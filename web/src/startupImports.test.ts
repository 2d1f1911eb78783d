// @vitest-environment node
// The page's first script carries only what the first screens (connecting, sign-in) need: the chat
// with its composer and markdown loads with the main screen. Walks the static imports from the entry.

import { readFileSync, statSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const WEB = resolve(import.meta.dirname, '..');
// `import x from '…'`, `import '…'`, `export … from '…'`; type-only imports vanish from the build.
const STATIC = /^\s*(?:import|export)\s+(?!type\b)(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]/gm;

function resolveFile(from: string, imported: string): string | null {
  const base = resolve(dirname(from), imported);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`];
  return candidates.find((c) => statSync(c, { throwIfNoEntry: false })?.isFile()) ?? null;
}

function firstScript(entry: string): { files: Set<string>; packages: Set<string> } {
  const files = new Set<string>();
  const packages = new Set<string>();
  const queue = [resolve(WEB, entry)];
  while (queue.length) {
    const file = queue.pop()!;
    if (files.has(file)) continue;
    files.add(file);
    if (!/\.tsx?$/.test(file)) continue;
    for (const [, imported] of readFileSync(file, 'utf8').matchAll(STATIC)) {
      if (!imported.startsWith('.')) {
        packages.add(imported.startsWith('@') ? imported.split('/').slice(0, 2).join('/') : imported.split('/')[0]);
        continue;
      }
      const next = resolveFile(file, imported);
      if (next) queue.push(next);
    }
  }
  return { files, packages };
}

describe('the first script', () => {
  it('leaves the composer and markdown to the main screen', () => {
    const { files, packages } = firstScript('src/main.tsx');
    expect(files.has(resolve(WEB, 'app/SignInScreen.tsx'))).toBe(true);
    expect(files.has(resolve(WEB, 'conversation/composer/Composer.tsx'))).toBe(false);
    expect([...packages].filter((p) => /markdown|remark|micromark/.test(p))).toEqual([]);
  });

  it('draws the first screen without the renderer, which loads after it', () => {
    const { files, packages } = firstScript('src/boot.ts');
    expect(files.has(resolve(WEB, 'app/firstScreen.ts'))).toBe(true);
    expect([...packages].filter((p) => /^react/.test(p))).toEqual([]);
  });

  it('leaves Settings, the connectors page and the dialogs opened from menus to their first opening', () => {
    const { files } = firstScript('app/MainScreen.tsx');
    const later = [
      'settings/SettingsDialog.tsx',
      'connectors/catalog/ConnectorsPage.tsx',
      'account/security/SecurityPanel.tsx',
      'account/personalization/PersonalizationPage.tsx',
      'account/skills/SkillsLibrary.tsx',
      'agent/films/FilmsDialog.tsx',
    ];
    expect(later.filter((f) => files.has(resolve(WEB, f)))).toEqual([]);
  });
});
